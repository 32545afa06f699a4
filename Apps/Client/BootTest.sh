#!/usr/bin/env bash
# The client's boot as run.sh runs it, checked by exit codes: corvane-assets serves the packed
# content on loopback with a CA made here; a first boot from an empty data folder downloads
# everything and enters LoginScene (0); a second boot downloads nothing (0); a plain-HTTP URL is
# refused (2); an unreachable server leaves only the shipped boot scene, so loading the game code
# fails (5).
# Usage: BootTest.sh <corvane-assets> <corvane-client> <content dir> [extra options of the first boot]
set -uo pipefail
assets="$1"; client="$2"; content="$3"; shift 3
work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "BootTest: $*" >&2; exit 1; }

"$assets" serve "$content" --port 0 --certs "$work/certs" >"$work/server.log" 2>&1 &
server=$!
url=""
for _ in $(seq 1 600); do
  url="$(grep -o 'https://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "corvane-assets did not start: $(cat "$work/server.log")"

"$client" --assets "$url" --ca "$work/certs/ca.pem" --data "$work/data" --timeout 120 "$@" >"$work/first.txt" 2>&1
rc=$?; cat "$work/first.txt"
[ $rc -eq 0 ] || fail "first boot exited $rc"
grep -q "update: 7 bundle(s) to download" "$work/first.txt" || fail "first boot did not download every bundle"
grep -q "scene: LoginScene" "$work/first.txt" || fail "first boot did not enter LoginScene"
gets="$(grep -c ' GET /Linux/' "$work/server.log")"

"$client" --assets "$url" --ca "$work/certs/ca.pem" --data "$work/data" --timeout 120 >"$work/second.txt" 2>&1
rc=$?; cat "$work/second.txt"
[ $rc -eq 0 ] || fail "second boot exited $rc"
grep -q "update: 0 bundle(s) to download" "$work/second.txt" || fail "second boot downloaded again"
sleep 0.5
[ "$(grep -c ' GET /Linux/' "$work/server.log")" -eq $((gets + 1)) ] || fail "second boot fetched more than the asset info"

"$client" --assets "http://127.0.0.1:1" --data "$work/other" >/dev/null 2>&1
rc=$?; [ $rc -eq 2 ] || fail "a plain-HTTP URL exited $rc, not 2"

"$client" --assets "https://127.0.0.1:1" --ca "$work/certs/ca.pem" --data "$work/empty" --timeout 120 >"$work/down.txt" 2>&1
rc=$?; cat "$work/down.txt"
[ $rc -eq 5 ] || fail "an unreachable server exited $rc, not 5"
grep -q "更新失败。" "$work/down.txt" || fail "no update failure line"
echo "BootTest: ok"
