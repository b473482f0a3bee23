// Local WebSocket peer of the network tests (npm "ws", 127.0.0.1 only).
// Makes a self-signed certificate with openssl, starts a ws and a wss server
// on ports chosen by the system, prints "READY <ws port> <wss port> <cert>"
// and serves until its standard input closes.
//
// Paths:
//   /echo          every message back with its type
//   /fragments     on any message: "abcdef" sent in three fragments
//   /close/<code>  closes at once with <code> and the reason "bye"
//   /lastclose     sends the JSON {code, reason} of the last close of an /echo client
//   /protocol      (sub-protocols) accepts the first offered
//   /hold          reads nothing until a /release client comes; then answers
//                  each message with its length in bytes, as text
//   /release       lets every /hold client's messages in, then closes (1000)
//   /hold-open/<n> leaves the opening handshake unanswered until a
//                  /release-open client comes; then answers it and sends
//                  "m1" .. "m<n>" (n at most 100) in the same write as the
//                  answer, so the client reads them together with its open
//   /held-opens    sends the number of /hold-open handshakes waiting, closes
//   /release-open  answers every waiting /hold-open handshake, sends how many
//                  it answered, closes
//   /greet/<n>     sends the n texts "g|<i>|<n>" (i from 0) as soon as the
//                  connection is open, then answers like /echo
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const https = require('https');
const http = require('http');
const { execFileSync } = require('child_process');
const { WebSocketServer } = require('ws');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarvo-ws-peer-'));
const cert = path.join(dir, 'cert.pem');
const key = path.join(dir, 'key.pem');
execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
  '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
  '-addext', 'basicConstraints=critical,CA:TRUE'], { stdio: 'ignore' });

let lastClose = { code: 0, reason: '' };
const held = new Set();
const heldOpens = [];  // {socket, accept} of /hold-open handshakes not yet answered

// Answers every waiting /hold-open handshake; its messages go out corked with
// the answer (the connection handler sends them while the socket is corked).
function releaseOpens() {
  const waiting = heldOpens.splice(0);
  for (const entry of waiting) {
    if (entry.socket.destroyed) continue;
    entry.socket.cork();
    entry.accept(true);
    entry.socket.uncork();
  }
  return waiting.length;
}

function attach(server) {
  const wss = new WebSocketServer({
    server,
    verifyClient: (info, accept) => {
      if (!info.req.url.startsWith('/hold-open/')) return accept(true);
      const socket = info.req.socket;
      heldOpens.push({ socket, accept });
      socket.on('close', () => {
        const i = heldOpens.findIndex((entry) => entry.socket === socket);
        if (i >= 0) heldOpens.splice(i, 1);
      });
    },
    perMessageDeflate: true,
    maxPayload: 64 * 1024 * 1024,
    handleProtocols: (protocols) => (protocols.size ? protocols.values().next().value : false),
  });
  wss.on('connection', (ws, req) => {
    const url = req.url;
    ws.on('error', (err) => process.stderr.write(`ws peer: ${err.message}\n`));
    if (url === '/echo') {
      ws.on('close', (code, reason) => { lastClose = { code, reason: reason.toString() }; });
    }
    if (url.startsWith('/close/')) {
      ws.close(parseInt(url.substring(7), 10), 'bye');
      return;
    }
    if (url === '/hold') {
      ws.pause();
      held.add(ws);
      ws.on('close', () => held.delete(ws));
      ws.on('message', (data) => ws.send(String(data.length)));
      return;
    }
    if (url === '/release') {
      for (const client of held) client.resume();
      held.clear();
      ws.close(1000, 'released');
      return;
    }
    if (url.startsWith('/hold-open/')) {
      const n = Math.min(100, parseInt(url.substring(11), 10) || 0);
      for (let i = 1; i <= n; ++i) ws.send('m' + i);
      return;
    }
    if (url === '/held-opens') {
      ws.send(String(heldOpens.length));
      ws.close(1000, 'counted');
      return;
    }
    if (url === '/release-open') {
      ws.send(String(releaseOpens()));
      ws.close(1000, 'released');
      return;
    }
    if (url === '/lastclose') {
      ws.send(JSON.stringify(lastClose));
      return;
    }
    if (url.startsWith('/greet/')) {
      const count = Math.min(parseInt(url.substring(7), 10) || 0, 1000);
      for (let i = 0; i < count; ++i) ws.send(`g|${i}|${count}`);
    }
    ws.on('message', (data, isBinary) => {
      if (url === '/fragments') {
        ws.send('ab', { fin: false });
        ws.send('cd', { fin: false });
        ws.send('ef', { fin: true });
        return;
      }
      ws.send(data, { binary: isBinary });
    });
  });
}

const plain = http.createServer();
const secure = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) });
attach(plain);
attach(secure);
plain.listen(0, '127.0.0.1', () => {
  secure.listen(0, '127.0.0.1', () => {
    process.stdout.write(`READY ${plain.address().port} ${secure.address().port} ${cert}\n`);
  });
});
require('./lifetime').endWhenInputCloses(() => fs.rmSync(dir, { recursive: true, force: true }));
