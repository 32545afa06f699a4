#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the build packs the arena's content
# (build/Apps/Game/content: the sample content, the boot scene, the game library as
# "HotUpdate/HotUpdate.dll"); corvane-assets serves it on loopback with a development CA, and
# corvane-game boots the client through the whole sequence from an empty data folder, then hosts
# an arena match with bot players over UDP on 127.0.0.1, with a status line and a summary. The
# exit code is 0 only when the boot completed and the match ran clean.
#   scripts/run.sh [--bots N] [--seconds S] [--dedicated] [--port P]   the arena match (4 bots, 20 s)
#   scripts/run.sh boot [args]   the client's boot only (corvane-client)
#   scripts/run.sh udp [args]    the reliable UDP demo (corvane-udp demo)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
case "${1:-}" in
  udp)
    shift
    exec build/Apps/UdpTool/corvane-udp demo "$@"
    ;;
esac

work="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "${1:-}" != "boot" ] && [ -x build/Apps/Game/corvane-game ]; then
  for arg in "$@"; do
    if [ "$arg" = "--window" ]; then
      echo "run.sh: --window (the arena drawn in a window with the debugger) is not built yet" >&2
      exit 2
    fi
  done
  set +e
  sh Apps/Game/PlayMatch.sh build "$work" "$@"
  exit $?
fi
[ "${1:-}" = "boot" ] && shift
[ -x build/Apps/Game/corvane-game ] || echo "run.sh: the arena is not built in this tree (it needs the networked objects); booting the client only"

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
