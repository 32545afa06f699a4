#!/bin/sh
# Every program's command line, as a user meets it: --help exits 0, a bad argument exits 2 with
# one line that names it and what is expected.   CheckArguments.sh BUILD_DIR
build="$1"
failed=0
# program | arguments | exit code | text the output must hold
check() {
  program="$build/Apps/$1"
  [ -x "$program" ] || return 0  # not built in this tree (a layer left out)
  output=$("$program" $2 2>&1)
  code=$?
  if [ "$code" -ne "$3" ] || ! printf '%s\n' "$output" | grep -qF -- "$4"; then
    echo "FAIL: $1 $2: exit $code (want $3), output:"
    printf '%s\n' "$output" | head -5
    failed=1
  elif [ "$3" -eq 2 ] && [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ]; then
    echo "FAIL: $1 $2: more than one line:"
    printf '%s\n' "$output" | head -5
    failed=1
  fi
}
for program in Server/corvane-server Bots/corvane-bots Game/corvane-game Client/corvane-client \
               AssetServer/corvane-assets BundleTool/corvane-bundle UdpTool/corvane-udp WireTool/corvane-wire \
               DebuggerDemo/corvane-debugger-demo Sample/corvane-sample ObjectsExample/corvane-objects-example \
               ReflectionExample/corvane-reflection-example; do
  check "$program" --help 0 "Usage:"
  check "$program" --no-such-option 2 "no-such-option"
done
check Server/corvane-server "--seconds -1" 2 '--seconds: expected a number of seconds ≥ 0, got "-1"'
check Server/corvane-server "--content /nonexistent" 2 '"/nonexistent" does not exist'
check Server/corvane-server "--port 70000" 2 "--port"
check Server/corvane-server "--tick-rate 0" 2 "a number of ticks per second from 1 to 1000"
check Bots/corvane-bots "--count 1.5" 2 '--count: expected a whole number, got "1.5"'
check Game/corvane-game "--assets https://127.0.0.1:1 --capture shot.png" 2 "--capture requires --window"
check Game/corvane-game "--assets https://127.0.0.1:1 --streaming /nonexistent" 2 '"/nonexistent" does not exist'
check Client/corvane-client "--assets https://127.0.0.1:1 --ca /nonexistent.pem" 2 "expected an existing file"
check AssetServer/corvane-assets "serve /nonexistent" 2 '"/nonexistent" does not exist'
check UdpTool/corvane-udp "--bogus" 2 'unknown option "--bogus": expected a command'
check UdpTool/corvane-udp "frob" 2 'unknown command "frob"'
check UdpTool/corvane-udp "demo --seconds 0" 2 "a number of seconds from 0.5 to 3600"
check DebuggerDemo/corvane-debugger-demo "--seconds -1" 2 "a number of seconds ≥ 0"
check DebuggerDemo/corvane-debugger-demo "--tab Nowhere" 2 "expected one of Console"
check Sample/corvane-sample "--seconds 9999" 2 "a number of seconds from 0.1 to 600"
# Start failures: the cause and the next step in English, after the transport's own lines.
check Server/corvane-server "--bind 999.1.1.1 --port 0 --seconds 1 --no-discovery" 1 '"999.1.1.1" is not an IP address'
[ "$failed" -eq 0 ] && echo "every command line checked"
exit "$failed"
