// Baseline client of bench/websocket.cpp (npm "ws"): connects to URL and
//   node ws_bench_client.js URL roundtrips N    N sequential 16-byte text echoes
//   node ws_bench_client.js URL bulk N BYTES    N sequential binary echoes of BYTES
// then prints the seconds the exchanges took (connection set-up excluded).
'use strict';
const WebSocket = require('ws');
const [url, mode, countText, bytesText] = process.argv.slice(2);
const count = parseInt(countText, 10);
const payload = mode === 'bulk' ? Buffer.alloc(parseInt(bytesText, 10), 7) : 'ping-0123456789ab';
const ws = new WebSocket(url, { perMessageDeflate: false });
ws.on('open', () => {
  let left = count;
  const start = process.hrtime.bigint();
  ws.on('message', () => {
    if (--left === 0) {
      const seconds = Number(process.hrtime.bigint() - start) / 1e9;
      process.stdout.write(`${seconds}\n`);
      ws.close();
      return;
    }
    ws.send(payload);
  });
  ws.send(payload);
});
ws.on('error', (err) => { process.stderr.write(`${err.message}\n`); process.exit(1); });
