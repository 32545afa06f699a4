# Sourced by scripts/image.sh and scripts/image-test.sh: a Docker daemon for the image work.
#   docker_up LOGDIR   uses the running daemon, else starts one (no container networks of its own:
#                      containers run with --network host) and remembers that it did
#   docker_down        stops the daemon only when docker_up started it
# docker_up returns 1 with a reason on stderr when no daemon can be had.

CORVANE_DOCKERD_PID=""

docker_up() {
  local logdir="$1"
  if docker info >/dev/null 2>&1; then return 0; fi
  if ! command -v dockerd >/dev/null 2>&1; then
    echo "docker: no daemon answers and dockerd is not installed (Debian package docker.io)" >&2
    return 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "docker: no daemon answers, and starting one needs root" >&2
    return 1
  fi
  mkdir -p "$logdir"
  # No bridge and no firewall rules: this daemon touches no interface of the machine.
  dockerd --bridge=none --iptables=false --ip6tables=false --ip-masq=false \
    --pidfile "$logdir/dockerd.pid" >"$logdir/dockerd.log" 2>&1 &
  CORVANE_DOCKERD_PID=$!
  local i
  for i in $(seq 1 300); do
    if docker info >/dev/null 2>&1; then
      echo "docker: started dockerd (pid $CORVANE_DOCKERD_PID, storage $(docker info -f '{{.Driver}}' 2>/dev/null))"
      return 0
    fi
    if ! kill -0 "$CORVANE_DOCKERD_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "docker: dockerd did not come up; its last lines:" >&2
  tail -n 15 "$logdir/dockerd.log" >&2
  docker_down
  return 1
}

docker_down() {
  [ -n "$CORVANE_DOCKERD_PID" ] || return 0
  kill -TERM "$CORVANE_DOCKERD_PID" 2>/dev/null || true
  # dockerd stops its containers first (up to their stop time-out), then itself.
  local i
  for i in $(seq 1 300); do
    kill -0 "$CORVANE_DOCKERD_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$CORVANE_DOCKERD_PID" 2>/dev/null || true
  wait "$CORVANE_DOCKERD_PID" 2>/dev/null || true
  CORVANE_DOCKERD_PID=""
}
