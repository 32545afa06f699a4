#!/bin/sh
# corvane-bots --arena against the main job's dedicated server: the match (PlayMatch.sh
# --dedicated) runs in the background; once it prints its port, the bots join, play and leave.
# Succeeds when both exit 0.   BotsAgainstArena.sh BUILD_DIR WORK_DIR BOT-COUNT BOT-SECONDS MATCH-SECONDS
set -u
build="$1" work="$2" count="$3" botSeconds="$4" matchSeconds="$5"
here="$(dirname "$0")"
mkdir -p "$work"
sh "$here/PlayMatch.sh" "$build" "$work" --dedicated --bots 1 --seconds "$matchSeconds" >"$work/match.txt" 2>&1 &
match=$!
port=""
i=0
while [ $i -lt 600 ]; do
  port=$(sed -n 's/^arena: dedicated server on 127\.0\.0\.1 port \([0-9]*\),.*/\1/p' "$work/match.txt")
  [ -n "$port" ] && break
  kill -0 "$match" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
if [ -z "$port" ]; then
  cat "$work/match.txt"
  kill "$match" 2>/dev/null
  exit 1
fi
"$build/Apps/Bots/corvane-bots" --arena --server "127.0.0.1:$port" --count "$count" --seconds "$botSeconds"
bots=$?
wait "$match"
code=$?
tail -n 8 "$work/match.txt"
[ "$bots" -eq 0 ] && [ "$code" -eq 0 ]
