#!/usr/bin/env bash
# The installed package as a user meets it (see CMakeLists.txt here). Every step says what failed.
# Usage: RunConsumer.sh <cmake> <build dir> <source dir> <work dir> <c++ compiler> <generator>
set -uo pipefail
cmake="$1"; build="$2"; source="$3"; work="$4"; cxx="$5"; generator="$6"
unset LD_LIBRARY_PATH
fail() { echo "RunConsumer: $*" >&2; exit 1; }
step() { echo "RunConsumer: $*"; }
server=""
cleanup() { if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi; }
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work"
step "installing $build"
"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -n 20 "$work/install.log")"
# A moved install still works: nothing in it names where it was installed.
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"
for program in corvane-assets corvane-bots corvane-bundle corvane-client corvane-server corvane-wire; do
  [ -x "$prefix/bin/$program" ] || fail "$program was not installed"
done
[ -f "$prefix/lib/cmake/Corvane/CorvaneContent.cmake" ] || fail "the content-packing function was not installed"

# Every installed program and library finds Corvane's libraries in the prefix, through a runpath
# relative to itself (the build tree still exists here, so a runpath into it would also load).
step "checking runpaths"
for file in "$prefix"/bin/* "$prefix"/lib/*.so*; do
  [ -L "$file" ] && continue
  runpath="$(readelf -d "$file" 2>/dev/null | grep -E '\((RUNPATH|RPATH)\)' || true)"
  case "$runpath" in
    *"$build"*|*"$source"*) fail "$(basename "$file") keeps a runpath into the tree: $runpath" ;;
  esac
  if ldd "$file" 2>/dev/null | grep -q 'libcorvane'; then
    echo "$runpath" | grep -q 'RUNPATH.*\$ORIGIN' || fail "$(basename "$file") has no \$ORIGIN runpath: ${runpath:-none}"
    while read -r name path; do
      [ "$path" != not ] || fail "$(basename "$file") cannot find $name"
      case "$(realpath -m "$path")" in
        "$prefix/lib/"*) ;;
        *) fail "$(basename "$file") loads $name from $path, not from the install" ;;
      esac
    done < <(ldd "$file" | awk '$1 ~ /^libcorvane/ { print $1, $3 }')
  fi
done

# What find_package(Corvane) loads: components, what they bring, and the errors. Configure only.
# <case> <components> <expected targets> <absent targets> <ok|fail> <text in the output> [cmake options]
load() {
  local name="$1" components="$2" expect="$3" absent="$4" outcome="$5" text="$6"; shift 6
  "$cmake" -S "$source/Tests/Package/Load" -B "$work/load-$name" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" "-DCOMPONENTS=$components" "-DEXPECT=$expect" "-DABSENT=$absent" "$@" \
    >"$work/load-$name.txt" 2>&1
  local rc=$?
  if [ "$outcome" = ok ] && [ $rc -ne 0 ]; then fail "find_package case $name failed: $(tail -n 20 "$work/load-$name.txt")"; fi
  if [ "$outcome" = fail ] && [ $rc -eq 0 ]; then fail "find_package case $name configured, but should fail"; fi
  grep -q -- "$text" "$work/load-$name.txt" || fail "find_package case $name did not say \"$text\": $(tail -n 20 "$work/load-$name.txt")"
}
no_window="-DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON"
step "loading components"
load default "" "platform;framework;udp;net;debugger;entry;commandline;gui_window;debugger_window" "" ok "Load: as expected"
load default-headless "" "platform;framework;udp;net;debugger;entry" "gui_window;debugger_window" ok \
  'component "window" not loaded: glfw3 not found' "$no_window"
load window "window" "gui_window;debugger_window;debugger;platform" "net;udp;framework" ok "Load: as expected"
load window-missing "window" "" "" fail "component \"window\" needs glfw3, which could not be found" "$no_window"
load unknown "net;nosuch" "" "" fail 'Corvane has no component "nosuch" in this install'

configure() {  # <name> <source folder> [cmake options]
  local name="$1" folder="$2"; shift 2
  "$cmake" -S "$folder" -B "$work/$name" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$work/$name.configure.log" 2>&1 ||
    fail "configuring $name failed: $(tail -n 30 "$work/$name.configure.log")"
  grep -q "^Corvane_DIR:PATH=$prefix/lib/cmake/Corvane$" "$work/$name/CMakeCache.txt" ||
    fail "$name found a Corvane other than the install: $(grep '^Corvane_DIR' "$work/$name/CMakeCache.txt")"
  "$cmake" --build "$work/$name" -j2 >"$work/$name.build.log" 2>&1 ||
    fail "building $name failed: $(grep -m 5 -A 5 -E 'error|Error' "$work/$name.build.log")"
}
expect() {  # <output file> <text>
  grep -q -- "$2" "$1" || fail "$(basename "$1" .txt) did not print \"$2\": $(tail -n 20 "$1")"
}

# The outside project, with GLFW and OpenGL made unfindable: COMPONENTS net must not need them (its
# CMakeLists also checks that no window library was looked up).
step "building the consumer"
configure consumer "$source/Tests/Package/Consumer" \
  -DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
"$work/consumer/udp-exchange" >"$work/udp-exchange.txt" 2>&1 || fail "udp-exchange failed: $(cat "$work/udp-exchange.txt")"
expect "$work/udp-exchange.txt" 'echo "hello from outside the tree"'
"$work/consumer/net-message" >"$work/net-message.txt" 2>&1 || fail "net-message failed: $(cat "$work/net-message.txt")"
expect "$work/net-message.txt" "text hello"
if ldd "$work/consumer/net-message" | grep -E 'libglfw|libGL|libimgui'; then fail "net-message loads a window library"; fi
"$prefix/bin/corvane-bundle" verify "$work/consumer/content/Linux" >"$work/verify.txt" 2>&1 ||
  fail "the consumer's packed content does not verify: $(cat "$work/verify.txt")"
[ -f "$work/consumer/StreamingAssets/Linux/scenes" ] || fail "the consumer's boot scene was not copied to its streaming folder"

# The samples as they are in the tree, each its own project.
step "building the samples"
configure sample "$source/Apps/Sample"
configure objects-example "$source/Apps/ObjectsExample"
configure reflection-example "$source/Apps/ReflectionExample"
"$work/sample/corvane-sample" --seconds 1.5 >"$work/sample.txt" 2>&1 || fail "corvane-sample failed: $(tail "$work/sample.txt")"
expect "$work/sample.txt" "sample finished"
"$work/objects-example/corvane-objects-example" >"$work/objects-example.txt" 2>&1 ||
  fail "corvane-objects-example failed: $(tail "$work/objects-example.txt")"
expect "$work/objects-example.txt" "done: score 5 on the server"
"$work/reflection-example/corvane-reflection-example" >"$work/reflection-example.txt" 2>&1 ||
  fail "corvane-reflection-example failed: $(tail "$work/reflection-example.txt")"
expect "$work/reflection-example.txt" "click 3: coins 5"

# The installed programs.
step "running the installed programs"
for program in corvane-assets corvane-bots corvane-bundle corvane-client corvane-server corvane-wire; do
  "$prefix/bin/$program" --help >"$work/$program-help.txt" 2>&1 || fail "$program --help failed: $(cat "$work/$program-help.txt")"
done
"$prefix/bin/corvane-wire" hash abc >"$work/wire.txt" 2>&1 || fail "corvane-wire failed: $(cat "$work/wire.txt")"
expect "$work/wire.txt" '"id":60651'
# The server takes the network manager template from the installed content.
"$prefix/bin/corvane-server" --bind 127.0.0.1 --port 0 --no-discovery --seconds 1 >"$work/server.txt" 2>&1 ||
  fail "corvane-server failed: $(tail "$work/server.txt")"
expect "$work/server.txt" "network manager from Prefabs/NetworkManager"
# The client boots from the installed content served by the installed asset server; its boot
# scene comes from share/corvane (there is no StreamingAssets beside the installed program).
"$prefix/bin/corvane-assets" serve "$prefix/share/corvane/content" --host 127.0.0.1 --port 0 --certs "$work/certs" \
  >"$work/assets.txt" 2>&1 &
server=$!
url=""
for _ in $(seq 1 300); do
  url="$(grep -o 'https://127\.0\.0\.1:[0-9]*' "$work/assets.txt" | head -n 1)"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "corvane-assets did not start: $(cat "$work/assets.txt")"
"$prefix/bin/corvane-client" --assets "$url" --ca "$work/certs/ca.pem" --data "$work/client-data" --timeout 120 \
  >"$work/client.txt" 2>&1 || fail "the installed corvane-client exited $?: $(tail -n 20 "$work/client.txt")"
expect "$work/client.txt" "scene: LoginScene"
cleanup
server=""
rm -rf "$work"  # kept only when a step failed, for its logs
step "ok"
