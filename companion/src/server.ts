import http from 'node:http';

const port = Number(process.env.QUORVANE_COMPANION_PORT ?? 8787);
http
  .createServer((req, res) => {
    res.setHeader('content-type', 'application/json');
    if (req.method === 'POST' && req.url === '/local-api/tunnel/stop') {
      res.end(JSON.stringify({ ok: true }));
      return;
    }
    res.statusCode = 404;
    res.end(JSON.stringify({ error: 'No such endpoint.' }));
  })
  .listen(port, '127.0.0.1');
