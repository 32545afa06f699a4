#!/bin/sh
# Serves the arena's packed content with corvane-assets on loopback (a development CA in the
# work folder), then runs corvane-game against it from an empty data folder. Used by
# scripts/run.sh and by CTest.   PlayMatch.sh BUILD_DIR WORK_DIR [corvane-game options]
set -eu
build="$1"
work="$2"
shift 2
rm -rf "$work/data"
mkdir -p "$work"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM
"$build/Apps/AssetServer/corvane-assets" serve "$build/Apps/Game/content" --port 0 --certs "$work/certs" --quiet \
  >"$work/assets.log" 2>&1 &
server=$!
url=""
i=0
while [ $i -lt 300 ]; do
  url="$(grep -o 'https://127\.0\.0\.1:[0-9]*' "$work/assets.log" | head -n 1 || true)"
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
if [ -z "$url" ]; then
  echo "PlayMatch.sh: corvane-assets did not start:" >&2
  cat "$work/assets.log" >&2
  exit 1
fi
echo "serving $build/Apps/Game/content at $url"
set +e
"$build/Apps/Game/corvane-game" --assets "$url" --ca "$work/certs/ca.pem" --data "$work/data" \
  --streaming "$build/Apps/Game/StreamingAssets" "$@"
code=$?
exit $code
