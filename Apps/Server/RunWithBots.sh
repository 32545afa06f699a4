#!/bin/sh
# Runs corvane-server on a free loopback port and corvane-bots against it, for the tests.
#   RunWithBots.sh SERVER BOTS WORKDIR play BOT-ARGS...   bots play their run; exit code = the bots'
#   RunWithBots.sh SERVER BOTS WORKDIR stop BOT-ARGS...   SIGTERM stops the server mid-run; succeeds
#                                                       when it exits 0 and every bot heard the goodbye
set -u
server=$1 bots=$2 work=$3 mode=$4
shift 4
mkdir -p "$work"
# SERVER_ARGS: more arguments for the server (--players).
"$server" --bind 127.0.0.1 --port 0 --seconds 30 ${SERVER_ARGS:-} > "$work/server.txt" 2>&1 &
pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^corvane-server listening on .* port \([0-9]*\),.*/\1/p' "$work/server.txt")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$work/server.txt"
  kill "$pid" 2>/dev/null
  exit 1
fi
if [ "$mode" = play ]; then
  "$bots" --server "127.0.0.1:$port" "$@"
  code=$?
  kill -TERM "$pid"
  wait "$pid"
  exit $code
fi
"$bots" --server "127.0.0.1:$port" "$@" > "$work/bots.txt" 2>&1 &
swarm=$!
# Stop only once every bot is connected (a loaded machine may need longer than usual), then let
# them play a moment.
want=$(printf '%s\n' "$@" | sed -n '/^--count$/{n;p;}')
for _ in $(seq 1 150); do
  [ "$(grep -c '^connect ' "$work/server.txt")" -ge "${want:-1}" ] && break
  sleep 0.1
done
sleep 1
kill -TERM "$pid"
wait "$pid"
code=$?
wait "$swarm"
cat "$work/bots.txt"
tail -6 "$work/server.txt"
count=$(sed -n 's/^\([0-9]*\) bots against.*/\1/p' "$work/bots.txt")
[ "$code" -eq 0 ] && grep -q "disconnects: Goodbye $count\$" "$work/bots.txt"
