// Local proxy peer of the network tests (127.0.0.1 only): passes a client's
// connection on to another local peer and can slow it down or cut it in the
// middle of an answer. Prints "PORT <port>" and serves until its standard
// input closes.
//
//   cut_proxy.js PORT...       the ports it may pass connections on to
//
// A connection names what it wants in the path of its first request line:
//
//   /via/<port>/<cut>/<delay>/<rest>
//
// The request goes on to 127.0.0.1:<port> (one of the allowed ports) with
// the path "/<rest>"; everything after the first line passes unchanged, both
// ways. <cut> ("-" for none) is the number of bytes of the peer's answer the
// client gets before both connections are closed (in the middle of a
// header, a body or a WebSocket frame); <delay> (milliseconds, at most 2000)
// holds back each piece of the answer. A first line that does not fit is
// answered with 400 and closed.
'use strict';
const net = require('net');

const allowed = new Set(process.argv.slice(2).map((p) => parseInt(p, 10)));
const kMaxFirstLine = 8192;
const kMaxDelay = 2000;

function refuse(client) {
  client.end('HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n');
}

function passOn(client, head, rest) {
  const line = head.toString('latin1');
  const match = /^(\S+) \/via\/(\d+)\/(-|\d+)\/(\d+)(\/\S*) (HTTP\/1\.[01])$/.exec(line);
  if (!match || !allowed.has(parseInt(match[2], 10))) {
    refuse(client);
    return;
  }
  let left = match[3] === '-' ? -1 : parseInt(match[3], 10);
  const delay = Math.min(parseInt(match[4], 10), kMaxDelay);
  const upstream = net.connect(parseInt(match[2], 10), '127.0.0.1');
  const close = () => {
    client.destroy();
    upstream.destroy();
  };
  upstream.on('error', close);
  client.on('error', close);
  // Pieces held back still go out before the client's side is closed.
  let held = 0;
  let upstreamEnded = false;
  client.on('close', () => upstream.destroy());
  upstream.on('close', () => {
    upstreamEnded = true;
    if (held === 0) client.end();
  });
  upstream.write(Buffer.concat([Buffer.from(`${match[1]} ${match[5]} ${match[6]}\r\n`, 'latin1'), rest]));
  client.on('data', (chunk) => upstream.write(chunk));
  // The answer, piece by piece: held back `delay` ms, cut after `left` bytes.
  const forward = (chunk) => {
    if (left >= 0 && chunk.length >= left) {
      client.end(chunk.subarray(0, left));
      upstream.destroy();
      left = 0;
      return;
    }
    if (left >= 0) left -= chunk.length;
    client.write(chunk);
  };
  if (left === 0) {
    close();
    return;
  }
  upstream.on('data', (chunk) => {
    if (delay === 0) {
      forward(chunk);
      return;
    }
    upstream.pause();
    ++held;
    setTimeout(() => {
      --held;
      if (!client.destroyed) forward(chunk);
      if (upstreamEnded && held === 0) client.end();
      else upstream.resume();
    }, delay);
  });
}

const server = net.createServer((client) => {
  let head = Buffer.alloc(0);
  const firstLine = (chunk) => {
    head = Buffer.concat([head, chunk]);
    const end = head.indexOf('\r\n');
    if (end < 0) {
      if (head.length > kMaxFirstLine) {
        client.removeListener('data', firstLine);
        refuse(client);
      }
      return;
    }
    client.removeListener('data', firstLine);
    passOn(client, head.subarray(0, end), head.subarray(end + 2));
  };
  client.on('data', firstLine);
  client.on('error', () => client.destroy());
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
require('./lifetime').endWhenInputCloses(() => server.close());
