#!/usr/bin/env bash
# Installs everything the runtime needs to build and test on Debian 12.
# Idempotent: packages already present are not fetched again, and the V8
# headers and library are unpacked into third_party/v8 only once.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config clang lld
  # libraries of the engine
  libglfw3-dev libglew-dev zlib1g-dev libminizip-dev libfreetype-dev libfontconfig-dev
  # canvas text: the default face, and a Chinese face for the characters it lacks
  fonts-dejavu-core fonts-wqy-microhei
  libpng-dev libjpeg-dev libtiff-dev libwebp-dev libcurl4-openssl-dev libssl-dev libwebsockets-dev
  libsqlite3-dev libopenal-dev libmpg123-dev libvorbis-dev libtinyxml2-dev rapidjson-dev
  # runtime libraries of the unpacked V8 (libnode)
  libbrotli1 libc-ares2 libicu72 libnghttp2-14 libssl3 libuv1 zlib1g
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri mesa-utils
  imagemagick python3 nodejs python3-pyftpdlib python3-openssl openssl curl
  # audio fixtures and decode baselines (encoders independent of the engine)
  sox vorbis-tools lame mpg123
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  # nodejs may already come from another source; never replace it
  install=()
  for p in "${missing[@]}"; do
    if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
    install+=("$p")
  done
  if [ "${#install[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${install[@]}"
  fi
  apt_updated=1
else
  apt_updated=0
fi

# V8 10.2 from Debian's libnode. It cannot be installed beside a newer nodejs,
# so its packages are downloaded and unpacked into the checkout.
v8dir="$here/third_party/v8"
if [ ! -f "$v8dir/.unpacked" ]; then
  [ "$apt_updated" = 1 ] || $SUDO apt-get update -q
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download libnode108 libnode-dev)
  rm -rf "$v8dir/root"
  mkdir -p "$v8dir/root"
  for deb in "$tmp"/*.deb; do dpkg -x "$deb" "$v8dir/root"; done
  rm -rf "$tmp"
  lib=$(find "$v8dir/root" -name 'libnode.so.108' | head -n 1)
  [ -n "$lib" ] || { echo "setup: libnode.so.108 not found in the unpacked packages" >&2; exit 1; }
  ln -sf "$lib" "$v8dir/root/libnode.so"
  [ -f "$v8dir/root/usr/include/node/v8.h" ] || { echo "setup: v8.h not found" >&2; exit 1; }
  touch "$v8dir/.unpacked"
fi

# Peers for the network tests (WebSocket and Socket.IO servers on loopback)
if [ -f "$here/tests/net/package.json" ] && [ ! -d "$here/tests/net/node_modules" ]; then
  (cd "$here/tests/net" && npm ci --no-audit --no-fund --silent || npm install --no-audit --no-fund --silent)
fi

echo "setup: ready"
