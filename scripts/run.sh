#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the client's boot over HTTPS. The
# build packs the sample content (build/Apps/Client/content); corvane-assets serves it on
# loopback with a development CA (build/certs), and corvane-client boots against it from an
# empty data folder. Extra arguments go to corvane-client.
#   scripts/run.sh udp [args]   the reliable UDP demo instead (corvane-udp demo)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
if [ "${1:-}" = "udp" ]; then
  shift
  exec build/Apps/UdpTool/corvane-udp demo "$@"
fi

work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build/Apps/AssetServer/corvane-assets serve build/Apps/Client/content --port 0 --certs build/certs --quiet \
  >"$work/server.log" 2>&1 &
server=$!
url=""
for _ in $(seq 1 300); do
  url="$(grep -o 'https://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1 || true)"
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "run.sh: corvane-assets did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
echo "run.sh: serving build/Apps/Client/content at $url"
build/Apps/Client/corvane-client --assets "$url" --ca build/certs/ca.pem --data "$work/data" "$@"
