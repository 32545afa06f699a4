#!/usr/bin/env bash
# Runs the dedicated server + external bots recipe exactly as docs/arena.md shows it, from the
# source folder: the first line in the background, the second in the foreground. Succeeds when
# both exit 0, the match ran clean and the bots scored.   RunRecipe.sh SOURCE_DIR WORK_DIR
set -u
source_dir="$1" work="$2"
mkdir -p "$work"
block=$(awk '/<!-- recipe: dedicated server and external bots/ {found=1; next}
             found && /^```sh/ {inside=1; next}
             inside && /^```/ {exit}
             inside {print}' "$source_dir/docs/arena.md")
server_line=$(printf '%s\n' "$block" | sed -n 1p)
bots_line=$(printf '%s\n' "$block" | sed -n 2p)
case "$server_line" in *" &") ;; *) echo "the recipe's first line does not run in the background: $server_line"; exit 1 ;; esac
# The recipe's port, as written, may be taken by another run on the same machine: both lines get
# the same other one.
port=$((21000 + RANDOM % 20000))
server_line=${server_line//20990/$port}
bots_line=${bots_line//20990/$port}
echo "recipe: $server_line"
echo "recipe: $bots_line"
cd "$source_dir"
set -m  # the server line in a process group of its own, so that a failure can stop all of it
eval "${server_line% &}" >"$work/server.log" 2>&1 &
server=$!
trap 'kill -TERM -- -$server 2>/dev/null' EXIT
eval "$bots_line" >"$work/bots.log" 2>&1
bots_code=$?
wait "$server"
server_code=$?
trap - EXIT
echo "--- server (exit $server_code)"; grep -v '^download\|^boot:' "$work/server.log" | tail -12
echo "--- bots (exit $bots_code)"; grep -v '^started' "$work/bots.log" | tail -8
failed=0
[ "$server_code" -eq 0 ] || { echo "FAIL: the server exited $server_code"; failed=1; }
[ "$bots_code" -eq 0 ] || { echo "FAIL: the bots exited $bots_code"; failed=1; }
grep -q '^the match ran clean' "$work/server.log" || { echo "FAIL: the match did not run clean"; failed=1; }
points=$(sed -n 's/^summary: .* \([0-9]*\) points scored$/\1/p' "$work/bots.log")
[ "${points:-0}" -gt 0 ] || { echo "FAIL: the bots scored no points"; failed=1; }
rpcs=$(sed -n 's/^summary: .*, \([0-9.]*\) RPCs\/s,.*/\1/p' "$work/server.log")
awk -v r="${rpcs:-0}" 'BEGIN { exit !(r > 0) }' || { echo "FAIL: the server counted no remote calls"; failed=1; }
[ "$failed" -eq 0 ] && echo "the recipe ran as written"
exit "$failed"
