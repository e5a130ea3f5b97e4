#!/usr/bin/env bash
# Configures and builds into build/<name> (default: build/release).
# Usage: scripts/build.sh [name] [extra cmake arguments…]
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-release}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "build/$name" -G Ninja "$@" >/dev/null
cmake --build "build/$name" -j "$jobs"
