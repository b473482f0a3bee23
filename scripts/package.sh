#!/usr/bin/env bash
# Lays out a game folder that runs on a player's machine:
#   OUT_DIR/game            the executable (finds its libraries through $ORIGIN/lib)
#   OUT_DIR/lib/            V8's library (libnode.so.108)
#   OUT_DIR/...             the game's scripts and assets, copied from GAME_DIR
#
#   scripts/package.sh GAME_DIR OUT_DIR [BUILD_DIR]
#
# BUILD_DIR (default build/) must hold a configured build; `game` is built
# there first when it is out of date. OUT_DIR must not exist or be empty.
# Everything else the game needs comes from the player's Debian packages
# (see the README's "Shipping a game").
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
  echo "usage: $0 GAME_DIR OUT_DIR [BUILD_DIR]" >&2
  exit 2
fi
game_dir=$1
out_dir=$2
build_dir=${3:-$here/build}

if [ ! -f "$game_dir/main.js" ]; then
  echo "package: $game_dir has no main.js" >&2
  exit 1
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "package: $build_dir is not a configured build (run scripts/run.sh or cmake first)" >&2
  exit 1
fi
if [ -e "$out_dir" ] && [ -n "$(ls -A "$out_dir")" ]; then
  echo "package: $out_dir is not empty" >&2
  exit 1
fi

cmake --build "$build_dir" --target game
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
# The game's files first, so that the installed executable and library win
# over anything of the same name lying in the game folder.
cp -R "$game_dir"/. "$out_dir"/
cmake --install "$build_dir" --prefix "$out_dir" >/dev/null
echo "package: $out_dir"
