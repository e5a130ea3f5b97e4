#!/bin/sh
# Runs the bank-connection page test in Chromium, installing Chromium first
# when it is missing (as root, or through sudo without a password). Skipped
# (status 77) when it can't be had.
#   run_link_browser.sh <test program>
set -u
program=$1
browser=$(command -v chromium 2>/dev/null || true)
if [ -z "$browser" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo="sudo -n"
  else
    echo "no chromium, and no way to install it: skipped"
    exit 77
  fi
  export DEBIAN_FRONTEND=noninteractive
  echo "installing chromium for this test"
  if ! $sudo apt-get install -y -q --no-install-recommends chromium >/dev/null 2>&1; then
    $sudo apt-get update -q >/dev/null 2>&1
    $sudo apt-get install -y -q --no-install-recommends chromium >/dev/null 2>&1
  fi
  browser=$(command -v chromium 2>/dev/null || true)
  if [ -z "$browser" ]; then
    echo "chromium couldn't be installed: skipped"
    exit 77
  fi
fi
exec "$program" "$browser"
