// A companion that accepts connections and never answers: the quit sequence
// must give up on its own timeouts.
import net from 'node:net';

const port = Number(process.env.QUORVANE_COMPANION_PORT ?? 8787);
net.createServer(() => {}).listen(port, '127.0.0.1');
