#!/usr/bin/env bash
# End-to-end test of the runtime image: builds it (scripts/image.sh), then runs the servers in
# containers with host networking, the SDK sidecar stand-in and the bots on the host, all on
# loopback:
#   1. corvane-server --agones: 10 session bots for 10 s; exit 0, every bot stayed connected;
#   2. corvane-arena --agones: a short match with 3 arena bots from the host; exit 0, clean match;
#   3. corvane-arena --agones again, and SIGTERM (docker stop) in the middle of its match: exit 0,
#      every host bot heard the goodbye;
# each with the SDK calls in order: ready once, the player label, health, shutdown once and last.
# Exit 77 (skipped) with the reason when Docker cannot run here (no docker.io/debootstrap, not
# root, no daemon can start).
#   scripts/image-test.sh [--build DIR] [--keep-logs]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=build KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$2"; shift 2 ;;
    --keep-logs) KEEP=1; shift ;;
    *) echo "image-test.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
SKIP=77
skip() { echo "SKIPPED: $*"; exit $SKIP; }
for tool in docker dockerd debootstrap; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (apt-get install docker.io debootstrap)"
done
[ "$(id -u)" -eq 0 ] || skip "building the image (debootstrap, a daemon of its own) needs root"
STANDIN="$BUILD/Apps/Server/Tests/corvane-sidecar-standin"
BOTS="$BUILD/Apps/Bots/corvane-bots"
[ -x "$STANDIN" ] && [ -x "$BOTS" ] || { echo "image-test.sh: build $BUILD first (corvane-sidecar-standin, corvane-bots)" >&2; exit 1; }

# One image test at a time on a machine: they share the daemon (the one that started it stops it).
exec 9>"${TMPDIR:-/tmp}/corvane-image-test.lock"
flock 9

LOGS="$(mktemp -d "${TMPDIR:-/tmp}/corvane-image-test-XXXXXX")"
TAG="corvane-server:e2e-$$"
STARTED=$(date +%s)
failures=()
fail() { failures+=("$*"); echo "FAIL: $*"; }
source scripts/docker-daemon.sh
SIDECAR=""
cleanup() {
  [ -n "$SIDECAR" ] && { kill "$SIDECAR" 2>/dev/null; wait "$SIDECAR" 2>/dev/null; }
  docker ps -aq --filter "name=corvane-e2e-$$-" | xargs -r docker rm -f >/dev/null 2>&1
  docker rmi "$TAG" >/dev/null 2>&1
  docker_down
  if [ "$KEEP" = 1 ] || [ ${#failures[@]} -gt 0 ]; then echo "logs kept in $LOGS"; else rm -rf "$LOGS"; fi
}
trap cleanup EXIT
docker_up "$LOGS" || skip "no Docker daemon can run here (see above)"

scripts/image.sh --build "$BUILD" --tag "$TAG" || { fail "the image did not build"; exit 1; }
BUILT=$(date +%s)

# waits until FILE has a line matching the sed expression; prints the captured group
wait_for() {
  local file="$1" expression="$2" seconds="$3" value="" i
  for i in $(seq 1 $((seconds * 10))); do
    value="$(sed -n "$expression" "$file" 2>/dev/null | head -n 1)"
    [ -n "$value" ] && { echo "$value"; return 0; }
    sleep 0.1
  done
  return 1
}
start_sidecar() {
  "$STANDIN" >"$LOGS/$1-sidecar.txt" 2>&1 &
  SIDECAR=$!
  SDK_PORT="$(wait_for "$LOGS/$1-sidecar.txt" 's/^sidecar stand-in listening on 127\.0\.0\.1 port \([0-9]*\)$/\1/p' 10)"
}
stop_sidecar() { kill "$SIDECAR" 2>/dev/null; wait "$SIDECAR" 2>/dev/null; SIDECAR=""; }
# The SDK calls of a run, in order: ready once and before any player joined, health, a label with
# WANT players, shutdown once and last.
check_calls() {
  local phase="$1" want="$2" calls="$LOGS/$1-sidecar.txt"
  local paths; paths="$(sed -n 's/^call [A-Z]* \([^ ]*\) 200 .*/\1/p' "$calls")"
  [ "$(grep -cx /ready <<<"$paths")" = 1 ] || fail "$phase: /ready was not called exactly once"
  [ "$(grep -cx /shutdown <<<"$paths")" = 1 ] || fail "$phase: /shutdown was not called exactly once"
  [ "$(tail -n 1 <<<"$paths")" = /shutdown ] || fail "$phase: /shutdown was not the last call"
  [ "$(grep -cx /health <<<"$paths")" -ge 2 ] || fail "$phase: fewer than 2 health pings"
  local labels; labels="$(sed -n 's/^call PUT \/metadata\/label 200 {"key":"players","value":"\([0-9]*\)"}$/\1/p' "$calls")"
  grep -qx "$want" <<<"$labels" || fail "$phase: the player label never showed $want (it showed: $(paste -sd' ' <<<"$labels"))"
  # Nobody plays before the server said it is ready.
  local before; before="$(sed -n '1,/^call POST \/ready 200/p' "$calls" | sed -n 's/.*"value":"\([0-9]*\)".*/\1/p' | grep -vx 0 || true)"
  [ -z "$before" ] || fail "$phase: players were counted before /ready"
}

echo "== 1. corvane-server in the image, 10 session bots for 10 s"
start_sidecar session
docker run --rm --network host --name "corvane-e2e-$$-session" -e "AGONES_SDK_HTTP_PORT=$SDK_PORT" "$TAG" \
  --bind 127.0.0.1 --port 0 --no-discovery --agones-health-seconds 0.5 --seconds 14 >"$LOGS/session.txt" 2>&1 &
server=$!
port="$(wait_for "$LOGS/session.txt" 's/^corvane-server listening on .* port \([0-9]*\),.*/\1/p' 60)"
if [ -z "$port" ]; then
  fail "session: the server did not listen"; cat "$LOGS/session.txt"
else
  "$BOTS" --server "127.0.0.1:$port" --count 10 --seconds 10 >"$LOGS/session-bots.txt" 2>&1
  bots=$?
  wait "$server"; code=$?
  [ "$bots" = 0 ] || fail "session: corvane-bots exited $bots"
  grep -q "every bot stayed connected" "$LOGS/session-bots.txt" || fail "session: not every bot stayed connected"
  [ "$code" = 0 ] || fail "session: the server exited $code"
  grep -q "agones: shutdown accepted" "$LOGS/session.txt" || fail "session: no shutdown accepted"
  grep -q "disconnects: Goodbye 10" "$LOGS/session.txt" || fail "session: the server did not see 10 goodbyes"
fi
stop_sidecar
check_calls session 10

run_arena() {  # phase, match seconds
  start_sidecar "$1"
  docker run --rm --network host --name "corvane-e2e-$$-$1" -e "AGONES_SDK_HTTP_PORT=$SDK_PORT" \
    --entrypoint /opt/corvane/bin/corvane-arena "$TAG" \
    --agones --agones-health-seconds 0.5 --bots 1 --seconds "$2" >"$LOGS/$1.txt" 2>&1 &
  server=$!
  port="$(wait_for "$LOGS/$1.txt" 's/^arena: dedicated server on .* port \([0-9]*\),.*/\1/p' 120)"
  [ -n "$port" ] || { fail "$1: the arena did not listen"; cat "$LOGS/$1.txt"; }
}

echo "== 2. the arena in the image, a 10 s match, 3 arena bots from the host"
run_arena arena 10
if [ -n "$port" ]; then
  "$BOTS" --arena --server "127.0.0.1:$port" --count 3 --seconds 6 >"$LOGS/arena-bots.txt" 2>&1
  bots=$?
  wait "$server"; code=$?
  [ "$bots" = 0 ] || fail "arena: corvane-bots --arena exited $bots"
  [ "$code" = 0 ] || fail "arena: corvane-arena exited $code"
  grep -q "the match ran clean" "$LOGS/arena.txt" || fail "arena: the match did not run clean"
  grep -q "agones: shutdown accepted" "$LOGS/arena.txt" || fail "arena: no shutdown accepted"
fi
stop_sidecar
check_calls arena 4

echo "== 3. SIGTERM to the arena's container in the middle of its match"
run_arena stop 60
if [ -n "$port" ]; then
  "$BOTS" --arena --server "127.0.0.1:$port" --count 3 --seconds 8 >"$LOGS/stop-bots.txt" 2>&1 &
  swarm=$!
  wait_for "$LOGS/stop-sidecar.txt" 's/^call PUT .*"value":"\(4\)".*/\1/p' 30 >/dev/null ||
    fail "stop: the 3 host bots did not all join"
  sleep 1
  docker stop --time 20 "corvane-e2e-$$-stop" >/dev/null
  wait "$server"; code=$?
  wait "$swarm"
  [ "$code" = 0 ] || fail "stop: corvane-arena exited $code after SIGTERM"
  grep -q "the match was stopped; every player was told goodbye" "$LOGS/stop.txt" || fail "stop: the match was not stopped"
  grep -q "disconnects: Goodbye 3" "$LOGS/stop-bots.txt" || fail "stop: not every host bot heard the goodbye"
  grep -q "agones: shutdown accepted" "$LOGS/stop.txt" || fail "stop: no shutdown accepted"
fi
stop_sidecar
check_calls stop 4

echo "image build $((BUILT - STARTED)) s, runs $(( $(date +%s) - BUILT )) s"
if [ ${#failures[@]} -gt 0 ]; then
  printf 'IMAGE TEST FAILED:\n'; printf '  %s\n' "${failures[@]}"
  for f in "$LOGS"/*.txt; do echo "--- $f"; tail -n 12 "$f"; done
  exit 1
fi
echo "image test passed: the session server and the arena ran in the image, SDK calls in order, SIGTERM ended with goodbyes"
