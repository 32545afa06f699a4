#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, loopback, bounded fuzz runs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
