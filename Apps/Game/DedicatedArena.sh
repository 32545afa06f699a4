#!/bin/sh
# The arena's dedicated server from content on disk (the image's /opt/corvane/bin/corvane-arena):
# corvane-assets serves the packed content on loopback with a CA made for this run only, and
# corvane-game --dedicated boots from it and hosts the match. SIGTERM and SIGINT go to
# corvane-game, which ends the match with a goodbye to every player; the exit code is its own.
#   corvane-arena [corvane-game options]
# CORVANE_ROOT (default: the folder above this script's) holds bin/, content/ and StreamingAssets/
# (CORVANE_GAME, CORVANE_ASSETS, CORVANE_CONTENT, CORVANE_STREAMING name them one by one, as in a
# build tree); CORVANE_WORK (default: a new folder under TMPDIR) holds the CA, logs and data.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="${CORVANE_ROOT:-$(dirname "$here")}"
game_program="${CORVANE_GAME:-$root/bin/corvane-game}"
assets_program="${CORVANE_ASSETS:-$root/bin/corvane-assets}"
content="${CORVANE_CONTENT:-$root/content}"
streaming="${CORVANE_STREAMING:-$root/StreamingAssets}"
work="${CORVANE_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/corvane-arena-XXXXXX")}"
mkdir -p "$work"
assets="" game=""
cleanup() {
  if [ -n "$assets" ]; then kill "$assets" 2>/dev/null || true; wait "$assets" 2>/dev/null || true; fi
  [ -n "${CORVANE_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "corvane-arena: stopping before the match began" >&2; exit 0' TERM INT

"$assets_program" serve "$content" --host 127.0.0.1 --port 0 --certs "$work/certs" --quiet \
  >"$work/assets.log" 2>&1 &
assets=$!
url=""
i=0
while [ $i -lt 300 ]; do
  url="$(grep -o 'https://127\.0\.0\.1:[0-9]*' "$work/assets.log" | head -n 1 || true)"
  [ -n "$url" ] && break
  kill -0 "$assets" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
if [ -z "$url" ]; then
  echo "corvane-arena: corvane-assets did not start:" >&2
  cat "$work/assets.log" >&2
  exit 1
fi

"$game_program" --assets "$url" --ca "$work/certs/ca.pem" --data "$work/data" \
  --streaming "$streaming" --dedicated "$@" &
game=$!
# As PID 1 of a container this shell gets the stop signal alone: pass it on.
trap 'kill -TERM "$game" 2>/dev/null || true' TERM INT
set +e
wait "$game"
code=$?
# A signal interrupts wait before the game has ended: wait again for its own exit code.
while kill -0 "$game" 2>/dev/null; do
  wait "$game"
  code=$?
done
exit $code
