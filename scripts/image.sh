#!/usr/bin/env bash
# Builds the runtime image of Corvane's dedicated servers offline, from this repository and
# Debian's packages only (no image registry is needed):
#   1. the host's build tree (scripts/setup.sh when there is none yet) makes the programs and the
#      packed content;
#   2. a base image made here: debootstrap --variant=minbase of Debian 12 with exactly the runtime
#      packages the programs link (found with ldd and dpkg), brought up to date from the security
#      and updates suites, docs and package lists dropped, an unprivileged user "corvane" (uid
#      10001), imported with docker import; cached under its package list's hash;
#   3. deploy/Dockerfile adds the slim layer: the programs (debug info stripped), Corvane's own
#      libraries, the session server's content and the arena's content, as root-owned files.
# The image runs corvane-server --agones by default; /opt/corvane/bin/corvane-arena runs the
# arena's dedicated server from the baked content (see deploy/fleet-arena.yaml).
# It starts a Docker daemon when none runs (no bridge, no firewall rules: containers use
# --network host) and stops the one it started. It prints the image's size.
#
# Usage: scripts/image.sh [--tag TAG] [--build DIR] [--fresh-base]
#   --tag TAG      image name (default corvane-server:0.1.0)
#   --build DIR    the build tree to take the programs from (default build)
#   --fresh-base   make the base again even when one with the same packages exists
# Environment: CORVANE_DEBIAN_MIRROR (default http://deb.debian.org/debian),
#              CORVANE_DEBIAN_SECURITY (default http://deb.debian.org/debian-security).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"

TAG=corvane-server:0.1.0 BUILD=build FRESH=0
while [ $# -gt 0 ]; do
  case "$1" in
    --tag) TAG="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --fresh-base) FRESH=1; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "image.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
MIRROR="${CORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
SECURITY="${CORVANE_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}"
SUITE=bookworm
STARTED=$(date +%s)

# What this script needs on the host (root installs them, as scripts/setup.sh does).
need=()
command -v docker >/dev/null 2>&1 && command -v dockerd >/dev/null 2>&1 || need+=(docker.io)
command -v debootstrap >/dev/null 2>&1 || need+=(debootstrap)
command -v strip >/dev/null 2>&1 || need+=(binutils)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "image.sh: needs the Debian packages ${need[*]}; run as root: apt-get install -y ${need[*]}" >&2
    exit 1
  fi
  echo "image.sh: installing ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "image.sh: debootstrap and the base's file owners need root" >&2
  exit 1
fi

# 1. The programs, from the host's build.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  scripts/setup.sh "$BUILD"
fi
cmake --build "$BUILD" --target corvane-server corvane-game corvane-assets corvane_content corvane_game_content

WORK="$BUILD/image"
STAGE="$WORK/stage"
rm -rf "$STAGE"
mkdir -p "$STAGE/opt/corvane/bin" "$STAGE/opt/corvane/lib"
OPT="$STAGE/opt/corvane"
programs=("$BUILD/Apps/Server/corvane-server" "$BUILD/Apps/Game/corvane-game" "$BUILD/Apps/AssetServer/corvane-assets")
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "image.sh: $program was not built" >&2; exit 1; }
  strip --strip-debug -o "$OPT/bin/$(basename "$program")" "$program"
done
install -m 0755 Apps/Game/DedicatedArena.sh "$OPT/bin/corvane-arena"
cp -r "$BUILD/Content" "$OPT/server-content"
cp -r "$BUILD/Apps/Game/content" "$OPT/content"
cp -r "$BUILD/Apps/Game/StreamingAssets" "$OPT/StreamingAssets"
# The game library the arena loads from its bundle links against the runtime's libraries too.
modules=("$BUILD/Game/libHotUpdate.so")

# Every shared library the programs load: Corvane's own are copied, the rest come from packages.
# libglfw3 is copied as a file from the host's package instead: its Depends pull the whole Mesa GL
# stack (LLVM among it, over 200 MB) that a headless server never loads (GL is opened only with a
# window, which a container has none of).
COPY_INSTEAD=(libglfw3)
declare -A packages=()
while read -r lib; do
  [ -n "$lib" ] || continue
  owner=""
  for candidate in "$lib" "$(readlink -f "$lib")" "${lib#/usr}" "/usr$lib"; do
    owner="$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 || true)"
    [ -n "$owner" ] && break
  done
  if [ -n "$owner" ] && [[ " ${COPY_INSTEAD[*]} " == *" $owner "* ]]; then
    cp "$(readlink -f "$lib")" "$OPT/lib/$(basename "$lib")"
  elif [ -n "$owner" ]; then
    packages["$owner"]=1
  elif [[ "$(basename "$lib")" == libcorvane_* ]]; then
    strip --strip-debug -o "$OPT/lib/$(basename "$lib")" "$(readlink -f "$lib")"
  else
    echo "image.sh: $lib belongs to no Debian package and is not Corvane's" >&2
    exit 1
  fi
done < <(for file in "${programs[@]}" "${modules[@]}"; do
           ldd "$file" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
         done | sort -u)
packages[ca-certificates]=1
LIST="$(printf '%s\n' "${!packages[@]}" | sort | paste -sd, -)"
echo "image.sh: runtime packages: $LIST"

# 2. The base image, made locally.
# Bump BASE_RECIPE when the steps below change what goes into the base.
BASE_RECIPE=2
HASH="$(printf '%s %s %s\n' "$BASE_RECIPE" "$SUITE" "$LIST" | sha256sum | cut -c1-12)"
BASE="corvane-base:$SUITE-$HASH"
source scripts/docker-daemon.sh
trap docker_down EXIT
docker_up "$WORK"
if [ "$FRESH" = 1 ] || ! docker image inspect "$BASE" >/dev/null 2>&1; then
  ROOTFS="$WORK/rootfs"
  rm -rf "$ROOTFS"
  echo "image.sh: debootstrap $SUITE (minbase) with the runtime packages into $ROOTFS"
  if ! debootstrap --variant=minbase --include="$LIST" "$SUITE" "$ROOTFS" "$MIRROR" >"$WORK/debootstrap.log" 2>&1; then
    echo "image.sh: debootstrap failed; its last lines:" >&2
    tail -n 20 "$WORK/debootstrap.log" >&2
    exit 1
  fi
  cat >"$ROOTFS/etc/apt/sources.list" <<EOF
deb $MIRROR $SUITE main
deb $MIRROR $SUITE-updates main
deb $SECURITY $SUITE-security main
EOF
  echo "image.sh: bringing the base up to date ($SUITE-updates, $SUITE-security)"
  if ! { chroot "$ROOTFS" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive chroot "$ROOTFS" apt-get -y -qq upgrade; } >"$WORK/upgrade.log" 2>&1; then
    echo "image.sh: the update of the base failed; its last lines:" >&2
    tail -n 20 "$WORK/upgrade.log" >&2
    exit 1
  fi
  chroot "$ROOTFS" groupadd --gid 10001 corvane
  chroot "$ROOTFS" useradd --uid 10001 --gid 10001 --no-create-home --home-dir /tmp \
    --shell /usr/sbin/nologin corvane
  # What a server never reads: downloaded packages, package lists, manuals, translations.
  rm -rf "$ROOTFS"/var/cache/apt/* "$ROOTFS"/var/lib/apt/lists/* "$ROOTFS"/usr/share/man/* \
    "$ROOTFS"/usr/share/info/* "$ROOTFS"/usr/share/locale/* "$ROOTFS"/var/log/*.log
  find "$ROOTFS/usr/share/doc" -mindepth 1 -not -name copyright -not -type d -delete
  tar -C "$ROOTFS" --numeric-owner -c . | docker import \
    --message "Debian $SUITE minbase with Corvane's runtime packages" - "$BASE" >/dev/null
  rm -rf "$ROOTFS"
  echo "image.sh: base image $BASE made"
  # Bases of other package lists are of no further use (one still in use stays).
  docker images corvane-base --format '{{.Repository}}:{{.Tag}}' | grep -vxF "$BASE" |
    xargs -r docker rmi >/dev/null 2>&1 || true
else
  echo "image.sh: base image $BASE is there already (--fresh-base makes it again)"
fi

# 3. The runtime layer. No RUN step: the daemon has no container network to build with.
PREVIOUS="$(docker image inspect -f '{{.Id}}' "$TAG" 2>/dev/null || true)"
DOCKER_BUILDKIT=0 docker build --quiet -f deploy/Dockerfile --build-arg "BASE=$BASE" -t "$TAG" "$STAGE" >/dev/null 2>"$WORK/build.log" || {
  echo "image.sh: docker build failed:" >&2
  cat "$WORK/build.log" >&2
  exit 1
}
# The image this tag named before is left without a name: remove it (kept when still in use).
if [ -n "$PREVIOUS" ] && [ "$PREVIOUS" != "$(docker image inspect -f '{{.Id}}' "$TAG")" ]; then
  docker rmi "$PREVIOUS" >/dev/null 2>&1 || true
fi
SIZE=$(docker image inspect -f '{{.Size}}' "$TAG")
echo "image.sh: built $TAG: $((SIZE / 1000000)) MB (base $(( $(docker image inspect -f '{{.Size}}' "$BASE") / 1000000 )) MB) in $(( $(date +%s) - STARTED )) s"
