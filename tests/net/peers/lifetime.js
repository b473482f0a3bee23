// How a node peer of the tests ends: when the test closes the peer's
// standard input (nettest::PeerProcess does, then sends SIGTERM after a
// bounded wait), or on SIGTERM; `cleanup` (may be omitted) runs first.
'use strict';

function endWhenInputCloses(cleanup) {
  function stop() {
    if (cleanup) cleanup();
    process.exit(0);
  }
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.resume();
  process.on('SIGTERM', stop);
}

module.exports = { endWhenInputCloses };
