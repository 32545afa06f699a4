#!/usr/bin/env bash
# Soak of the dedicated server (not part of CI): 200 bots through the lossy loopback relay
# (2 % loss, 60 ms round trip) against corvane-server for 10 minutes. Reports the disconnects
# (must be 0), the server's resident memory once every bot is ready and at the end (growth must
# stay within the bound), and the tick time p99 over time; exits non-zero on any breach.
#
# Usage: scripts/soak.sh [--seconds S] [--bots N] [--loss PCT] [--rtt MS] [--port P]
#                        [--rss-growth-mb MB] [--tick-p99-ms MS] [--build DIR] [--keep-logs]
# Bounds (defaults): resident memory may grow by at most 8 MB between the start sample (every bot
# ready, plus 10 s) and the end sample (5 s before the bots stop); the server's tick time p99 over
# the whole run must stay below 10 ms (a third of a tick at 30/s), and in each tenth of the run
# below twice that (a window's figure is the p99 of its per-second p99s, so one stall of a shared
# machine shows in it).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TOTAL=600 BOTS=200 LOSS=2 RTT=60 PORT=20981 RSS_GROWTH_MB=8 TICK_P99_MS=10 BUILD=build KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_TOTAL="$2"; shift 2 ;;
    --bots) BOTS="$2"; shift 2 ;;
    --loss) LOSS="$2"; shift 2 ;;
    --rtt) RTT="$2"; shift 2 ;;
    --port) PORT="$2"; shift 2 ;;
    --rss-growth-mb) RSS_GROWTH_MB="$2"; shift 2 ;;
    --tick-p99-ms) TICK_P99_MS="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --keep-logs) KEEP=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
for value in "$SECONDS_TOTAL" "$BOTS" "$PORT"; do
  [[ "$value" =~ ^[0-9]+$ ]] || { echo "soak.sh: $value is not a whole number" >&2; exit 2; }
done
if [ "$SECONDS_TOTAL" -lt 30 ]; then echo "soak.sh: --seconds must be at least 30" >&2; exit 2; fi

SERVER="$BUILD/Apps/Server/corvane-server"
BOTS_PROGRAM="$BUILD/Apps/Bots/corvane-bots"
if [ ! -x "$SERVER" ] || [ ! -x "$BOTS_PROGRAM" ]; then
  scripts/setup.sh "$BUILD"
fi

LOGS="$(mktemp -d "${TMPDIR:-/tmp}/corvane-soak-XXXXXX")"
SERVER_PID="" BOTS_PID=""
cleanup() {
  [ -n "$BOTS_PID" ] && kill "$BOTS_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "$KEEP" = 1 ]; then echo "logs kept in $LOGS"; else rm -rf "$LOGS"; fi
}
trap cleanup EXIT

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

echo "soak: $BOTS bots, ${SECONDS_TOTAL} s, relay loss $LOSS %, rtt $RTT ms, server 127.0.0.1:$PORT"
"$SERVER" --bind 127.0.0.1 --port "$PORT" --no-discovery --max-connections $((BOTS + 50)) --seconds $((SECONDS_TOTAL + 120)) \
  >"$LOGS/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do
  grep -q "listening on" "$LOGS/server.log" && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "listening on" "$LOGS/server.log"; then
  echo "soak: the server did not start:" >&2; cat "$LOGS/server.log" >&2; exit 1
fi

START=$(date +%s)
"$BOTS_PROGRAM" --server "127.0.0.1:$PORT" --count "$BOTS" --seconds "$SECONDS_TOTAL" --loss "$LOSS" --rtt "$RTT" \
  >"$LOGS/bots.log" 2>&1 &
BOTS_PID=$!

# Resident memory: the first sample 10 s after every bot is ready, the last 5 s before the end.
RSS_START=0 RSS_END=0 READY_AT=0
while kill -0 "$BOTS_PID" 2>/dev/null; do
  now=$(date +%s)
  elapsed=$((now - START))
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then echo "soak: the server died" >&2; break; fi
  if [ "$READY_AT" = 0 ] && grep -q "ready $BOTS |" "$LOGS/server.log"; then READY_AT=$elapsed; fi
  if [ "$READY_AT" != 0 ] && [ "$RSS_START" = 0 ] && [ "$elapsed" -ge $((READY_AT + 10)) ]; then
    RSS_START=$(rss_kb "$SERVER_PID")
  fi
  if [ "$elapsed" -le $((SECONDS_TOTAL - 5)) ]; then RSS_END=$(rss_kb "$SERVER_PID"); fi
  last=$(tail -n 1 "$LOGS/server.log")
  if [ -t 1 ]; then
    printf '\r\033[K[%4d/%d s] %s' "$elapsed" "$SECONDS_TOTAL" "$last"
  elif [ $((elapsed % 30)) = 0 ]; then
    printf '[%4d/%d s] %s\n' "$elapsed" "$SECONDS_TOTAL" "$last"
  fi
  sleep 1
done
[ -t 1 ] && printf '\n'
set +e
wait "$BOTS_PID"; BOTS_CODE=$?
BOTS_PID=""
kill -INT "$SERVER_PID" 2>/dev/null
wait "$SERVER_PID"; SERVER_CODE=$?
SERVER_PID=""
set -e

breaches=()
# Status lines carry "... tick p50 A ms p99 B ms ..." once a second: windows of a tenth of the run.
WINDOW=$(( SECONDS_TOTAL / 10 < 10 ? 10 : SECONDS_TOTAL / 10 ))
echo "tick time p99 over time (ms, the 99th percentile of the per-second p99 in each ${WINDOW} s window):"
WINDOWS=$(grep -o 'clients [0-9]* .*tick p50 [0-9.]* ms p99 [0-9.]* ms' "$LOGS/server.log" |
  awk -v w="$WINDOW" '{ for (i = 1; i <= NF; i++) { if ($i == "clients") c = $(i+1); if ($i == "p99") p = $(i+1) }
                          n++; k = int((n - 1) / w); v[k, ++m[k]] = p; cl[k] = c; last = k }
                        END { for (k = 0; k <= last; k++) {
                                cnt = m[k]; for (i = 1; i <= cnt; i++) a[i] = v[k, i]
                                for (i = 1; i <= cnt; i++) for (j = i + 1; j <= cnt; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                idx = int(0.99 * cnt + 0.999); if (idx < 1) idx = 1
                                printf "%d %d %d %s\n", k * w, (k + 1) * w, cl[k], a[idx] } }')
while read -r from to clients p99; do
  [ -z "$from" ] && continue
  printf '  %4d-%4d s  clients %4d  p99 %6s ms\n' "$from" "$to" "$clients" "$p99"
  if awk -v p="$p99" -v l="$TICK_P99_MS" 'BEGIN { exit !(p > 2 * l) }'; then
    breaches+=("tick p99 $p99 ms in $from-$to s is above twice $TICK_P99_MS ms")
  fi
done <<<"$WINDOWS"

SUMMARY_TICKS=$(grep -o 'tick time p50 [0-9.]* ms p99 [0-9.]* ms' "$LOGS/server.log" | tail -n 1 || true)
OVERALL_P99=$(echo "$SUMMARY_TICKS" | awk '{ print $7 }')
SERVER_DISCONNECTS=$(grep -A1 '^summary:' "$LOGS/server.log" | grep 'disconnects:' | sed 's/^ *disconnects: *//' || true)
BOTS_DISCONNECTS=$(grep 'disconnects:' "$LOGS/bots.log" | sed 's/^ *disconnects: *//' || true)
echo "server: $SUMMARY_TICKS over the whole run; disconnects at the server: ${SERVER_DISCONNECTS:-?}"
echo "bots:   $(grep -E '^summary:|round trip' "$LOGS/bots.log" | tr -s ' ' | paste -sd ';' -); disconnects: ${BOTS_DISCONNECTS:-?}"
grep -E 'relay:' "$LOGS/bots.log" | sed 's/^ */        /' || true
echo "server resident memory: $((RSS_START / 1024)) MB once every bot was ready, $((RSS_END / 1024)) MB at the end" \
     "(growth $(((RSS_END - RSS_START) / 1024)) MB, bound $RSS_GROWTH_MB MB)"

[ "$READY_AT" != 0 ] || breaches+=("not every bot became ready")
[ "$BOTS_CODE" = 0 ] || breaches+=("corvane-bots exited with $BOTS_CODE (not every bot stayed connected)")
[ "$BOTS_DISCONNECTS" = "none" ] || breaches+=("bot disconnects: ${BOTS_DISCONNECTS:-unknown}")
# At the end every bot says goodbye; one whose goodbye the relay dropped is still there when the
# server stops (Local). Any other reason at the server is a lost client.
LOST=$(echo "$SERVER_DISCONNECTS" |
  awk '{ for (i = 1; i < NF; i += 2) if ($i != "Goodbye" && $i != "Local") printf "%s %s ", $i, $(i + 1) }')
[ -n "$SERVER_DISCONNECTS" ] || breaches+=("no disconnect summary from the server")
[ -z "$LOST" ] || breaches+=("clients lost at the server: $LOST")
[ "$SERVER_CODE" = 0 ] || breaches+=("corvane-server exited with $SERVER_CODE")
if [ "$RSS_START" = 0 ] || [ "$RSS_END" = 0 ]; then
  breaches+=("resident memory was not sampled")
elif [ $((RSS_END - RSS_START)) -gt $((RSS_GROWTH_MB * 1024)) ]; then
  breaches+=("resident memory grew by $(((RSS_END - RSS_START) / 1024)) MB, more than $RSS_GROWTH_MB MB")
fi
if [ -z "$OVERALL_P99" ]; then
  breaches+=("no tick summary from the server")
elif awk -v p="$OVERALL_P99" -v l="$TICK_P99_MS" 'BEGIN { exit !(p > l) }'; then
  breaches+=("tick p99 $OVERALL_P99 ms over the run is above $TICK_P99_MS ms")
fi

if [ ${#breaches[@]} -gt 0 ]; then
  KEEP=1
  printf 'SOAK FAILED:\n'; printf '  %s\n' "${breaches[@]}"
  exit 1
fi
echo "soak passed: 0 disconnects, memory and tick time within their bounds"
