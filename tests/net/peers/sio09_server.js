// Local Socket.IO 0.9 peer of the network tests (npm "socket.io" 0.9.19,
// installed as "socket.io-legacy"; 127.0.0.1 only, WebSocket transport only).
// Prints "READY <port> 0 -" and serves until its standard input closes.
// Heartbeat time-out 2 s (announced in the handshake, so the client beats
// every 1.8 s) and heartbeat interval 1 s: a client that sends no heartbeats
// is dropped within about 3 s.
//
// Root namespace: on connect emits "welcome" {"hello":"world"}, then "ask"
// {"q":1} asking for an acknowledgement (packet id "1+"); "echo" is answered
// with "echo" and the same data (and an acknowledgement when one is asked
// for); a message is answered with the message "back:" + text and the JSON
// message {"got": text}; "bye" makes the server disconnect the client;
// "report" is answered with "report" and what the server saw of this
// session: its joins, leaves and whether "ask" was acknowledged; "roots" is
// answered with "roots" and the number of times the session joined the root
// namespace and has not left it (1: the server's own join at open).
// Namespace /chat: "echo" is answered with "news" and the data; "kick"
// makes the server leave the namespace for the client. Leaves are reported
// with their reason ("booted" by the server, "packet" by the client).
// Namespace /private: every join is refused ("unauthorized").
'use strict';
const http = require('http');
const server = http.createServer();
// A client that resets its connection (a test ending, a client closed
// without a goodbye) makes the TCP socket emit "error"; 0.9 listens for none
// on upgraded sockets, and an unhandled one would end this peer for every
// later test. The reset is the client's business: note it and go on.
server.on('connection', (tcp) => tcp.on('error', (e) => process.stderr.write(`peer: ${e.message}\n`)));
const io = require('socket.io-legacy').listen(server, { log: false });
io.set('transports', ['websocket']);
io.set('heartbeat timeout', 2);
io.set('heartbeat interval', 1);
io.set('close timeout', 2);

// What happened per session id (shared by the namespaces of one connection).
const sessions = new Map();
function seen(socket) {
  if (!sessions.has(socket.id)) sessions.set(socket.id, []);
  return sessions.get(socket.id);
}
io.sockets.on('connection', (socket) => {
  seen(socket).push('join /');
  socket.emit('welcome', { hello: 'world' });
  socket.emit('ask', { q: 1 }, () => seen(socket).push('acked ask'));
  socket.on('echo', (data, ack) => {
    socket.emit('echo', data);
    if (typeof ack === 'function') ack(data);
  });
  socket.on('message', (text) => {
    socket.send('back:' + text);
    socket.json.send({ got: text });
  });
  socket.on('bye', () => socket.disconnect());
  socket.on('report', () => socket.emit('report', seen(socket).join(';')));
  socket.on('roots', () => {
    const events = seen(socket);
    const count = (entry) => events.filter((e) => e === entry).length;
    socket.emit('roots', count('join /') - count('leave /'));
  });
  socket.on('disconnect', () => seen(socket).push('leave /'));
});
io.of('/chat').on('connection', (socket) => {
  seen(socket).push('join /chat');
  // A session that joins again gets the same socket object: listen once.
  if (socket.listening) return;
  socket.listening = true;
  socket.on('echo', (data) => socket.emit('news', data));
  socket.on('kick', () => socket.disconnect());
  socket.on('disconnect', (reason) => seen(socket).push('leave /chat ' + reason));
});
io.of('/private').authorization((handshake, callback) => callback(null, false));

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`READY ${server.address().port} 0 -\n`);
});
require('./lifetime').endWhenInputCloses();
