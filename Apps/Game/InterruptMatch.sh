#!/bin/sh
# Starts a long match through PlayMatch.sh, sends corvane-game SIGINT once the match is under way
# and expects it to end the frame loop, say goodbye and exit 0.
#   InterruptMatch.sh BUILD_DIR WORK_DIR
set -u
here="$(dirname "$0")"
build="$1"
work="$2"
mkdir -p "$work"
out="$work/interrupt.log"
sh "$here/PlayMatch.sh" "$build" "$work" --bots 2 --seconds 120 >"$out" 2>&1 &
play=$!
i=0
game=""
while [ $i -lt 600 ]; do
  if grep -q '^arena:' "$out" 2>/dev/null; then
    game="$(pgrep -P "$play" -x corvane-game || true)"
    [ -n "$game" ] && break
  fi
  kill -0 "$play" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
if [ -z "$game" ]; then
  echo "InterruptMatch.sh: the match did not start" >&2
  cat "$out" >&2
  kill "$play" 2>/dev/null
  exit 1
fi
kill -INT "$game"
wait "$play"
code=$?
cat "$out"
echo "InterruptMatch.sh: corvane-game exited $code after SIGINT"
exit $code
