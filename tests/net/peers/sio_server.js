// Local Socket.IO 1.x peer of the network tests (npm "socket.io" 1.7.4,
// Engine.IO revision 2; 127.0.0.1 only). Prints "READY <port> 0 -" and
// serves until its standard input closes. pingInterval 500 ms and
// pingTimeout 2000 ms: a client that sends no heartbeats is dropped within
// about 2.5 s (long enough for a first connection under the sanitizers).
//
// Root namespace: emits "welcome" {"hello":"world"} on connect; "echo" is
// answered with "echo" and the same data; "message" with "message-back";
// "bye" makes the server disconnect the client; "cut" closes the client's
// transport without a packet (the connection is cut, as by the network);
// "roots" is answered with "roots" and the number of times the root
// namespace was joined on the client's transport connection (1: the
// server's own join at open; a later join replaces that socket under the
// same id, so its table cannot tell).
// Namespace /chat: "echo" is answered with "news" and the data.
'use strict';
const http = require('http');
const server = http.createServer();
const io = require('socket.io')(server, { pingInterval: 500, pingTimeout: 2000 });
io.on('connection', (socket) => {
  socket.client.rootJoins = (socket.client.rootJoins || 0) + 1;
  socket.emit('welcome', { hello: 'world' });
  socket.on('echo', (data) => socket.emit('echo', data));
  socket.on('message', (data) => socket.emit('message-back', data));
  socket.on('bye', () => socket.disconnect(true));
  socket.on('cut', () => socket.conn.close());
  socket.on('roots', () => socket.emit('roots', socket.client.rootJoins));
});
io.of('/chat').on('connection', (socket) => {
  socket.on('echo', (data) => socket.emit('news', data));
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`READY ${server.address().port} 0 -\n`);
});
require('./lifetime').endWhenInputCloses();
