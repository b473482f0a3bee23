#!/usr/bin/env bash
# Sets up the machine, builds `game` and runs it on the bundled sample game.
# On a desktop the window opens; on a headless machine run it under Xvfb
# (xvfb-run -a scripts/run.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ ! -x build/game ]; then
  echo "run: the game executable is not built yet" >&2
  exit 1
fi
# The game reads its scripts from the folder it lies in, as a shipped game does.
dest="$here/build/sample-game"
rm -rf "$dest"
mkdir -p "$dest"
cp -r samples/game/. "$dest/"
cp build/game "$dest/game"
exec "$dest/game" "$@"
