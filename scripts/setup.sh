#!/usr/bin/env bash
# Installs the Debian packages Corvane builds with, then configures and builds it.
# Idempotent: when every package is present it only (re)builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libglm-dev libcli11-dev
  libcpp-httplib-dev
  libenet-dev libzstd-dev
  libpng-dev libimgui-dev libstb-dev libglfw3-dev libgl-dev libgl1-mesa-dri xvfb xauth fonts-wqy-microhei
  libsndfile1-dev libopenal-dev
  clang libclang-rt-14-dev libfuzzer-14-dev clang-tidy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "setup.sh: installing them needs root, and this user is not root and sudo is not installed." >&2
      echo "setup.sh: run as root:  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      echo "setup.sh: (or install sudo and give this user the right to use it), then run $0 again." >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
    echo "setup.sh: installing the packages failed (see above)." >&2
    [ -n "$SUDO" ] && echo "setup.sh: if this user may not use sudo, run as root:  apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

BUILD_DIR="${1:-build}"
# CMake's and the compiler's output goes to a log: a run starts with the program's own lines,
# and the log is shown whole when configuring or building fails.
mkdir -p "$BUILD_DIR"
log="$BUILD_DIR/setup.log"
: >"$log"
[ -f "$BUILD_DIR/build.ninja" ] || echo "setup.sh: configuring and building into $BUILD_DIR (the first build takes several minutes; its output goes to $log)"
progress() {  # on a terminal, one line that shows how far the build is
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ -t 1 ] && [[ "$line" =~ ^\[([0-9]+/[0-9]+)\] ]]; then printf '\rsetup.sh: building %s ' "${BASH_REMATCH[1]}"; shown=1; fi
  done
  if [ -n "${shown:-}" ]; then printf '\r\033[K'; fi
}
if ! { cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$BUILD_DIR" -j"$(nproc)"; } 2>&1 | progress; then
  cat "$log" >&2
  echo "setup.sh: the build failed (its output is above and in $log)." >&2
  exit 1
fi
