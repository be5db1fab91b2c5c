// Joins the loopback of a private network namespace and Unix sockets in the
// file system, which the namespace shares with the test. Run inside the
// namespace (nsenter); each argument is one relay, "listen>connect":
//
//   unix:/path/driver.sock>tcp:4444   the test reaches 127.0.0.1:4444 of the namespace through the socket
//   tcp:9231>unix:/path/model.sock    the namespace's 127.0.0.1:9231 reaches what the test serves on the socket
//
// Prints "ready" once every relay listens, and ends with its standard input.
import net from 'node:net';

const address = (text) => {
  const [kind, where] = [text.slice(0, text.indexOf(':')), text.slice(text.indexOf(':') + 1)];
  if (kind === 'unix') return { path: where };
  if (kind === 'tcp') return { host: '127.0.0.1', port: Number(where) };
  throw new Error(`not an address: ${text}`);
};

const listening = process.argv.slice(2).map((relay) => {
  const [from, to] = relay.split('>').map(address);
  const server = net.createServer((incoming) => {
    const outgoing = net.connect(to);
    incoming.pipe(outgoing).pipe(incoming);
    incoming.on('error', () => outgoing.destroy());
    outgoing.on('error', () => incoming.destroy());
  });
  return new Promise((resolve, reject) => server.once('error', reject).listen(from, resolve));
});
await Promise.all(listening);
console.log('ready');
process.stdin.on('end', () => process.exit(0)).resume();
