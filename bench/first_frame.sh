#!/usr/bin/env bash
# Exec to the first presented frame of the program's real window, watched
# from outside under an X server of this script's own, with the
# demonstration ledger, 100,000 and 1,000,000 transactions; and the CPU time
# of a frame with a dialog open against the page under it, on the software
# renderer.
#   bench/first_frame.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/release; RUNS (default 7) runs per ledger, the
# median is reported. FIRST_FRAME_SIZES (default "100000 1000000") chooses
# the generated sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-7}
sizes=${FIRST_FRAME_SIZES:-100000 1000000}
quorly=$build/quorly
watch=$build/bench/quorly_first_frame
make=$build/bench/quorly_make_big_ledger
for f in "$quorly" "$watch" "$make"; do
    [ -x "$f" ] || { echo "missing $f: build first (scripts/build.sh release)"; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for n in $(seq 200 249); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
done
[ -n "$xvfb_pid" ] || { echo "no free display number"; exit 2; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# first_frame <label> <home>: the first run finds the driver's shader cache
# empty, as the first start after an installation does; the later runs find
# it filled, as every other start does.
first_frame() {
    local label=$1 home=$2 times="" first=""
    rm -rf "$work/cache"
    for _ in $(seq $((runs + 1))); do
        # A private copy each run: the program may write its data file.
        rm -rf "$work/run" && cp -r "$home" "$work/run"
        t=$(env HOME="$work/run" XDG_CONFIG_HOME="$work/run/config" XDG_CACHE_HOME="$work/cache" "$watch" 30 "$quorly") ||
            { echo "$label: failed"; return 1; }
        if [ -z "$first" ]; then first=$t; else times="$times $t"; fi
    done
    echo "first frame, $label: median $(echo $times | tr ' ' '\n' | median) ms (runs:$times; the first, with an empty shader cache: $first ms)"
}

mkdir -p "$work/demo"
first_frame "demonstration ledger" "$work/demo"
for n in $sizes; do
    mkdir -p "$work/big$n/.quorly"
    "$make" "$work/big$n/.quorly/ledger.json" "$n"
    first_frame "$n transactions" "$work/big$n"
done

# CPU time of 120 screenshot frames with the account dialog open, against
# the same page without it; start-up costs the same in both.
cpu() {
    local home=$1
    shift
    /usr/bin/env time -f "%U %S" env HOME="$home" XDG_CONFIG_HOME="$home/config" "$@" "$quorly" \
        --screenshot "$work/shot.png" 2>&1 >/dev/null | tail -1 | awk '{ print ($1 + $2) * 1000 }'
}
page=() dialog=()
for _ in $(seq "$runs"); do
    page+=("$(cpu "$work/demo")")
    dialog+=("$(cpu "$work/demo" TESSARY_ADD=edit)")
done
p=$(printf '%s\n' "${page[@]}" | median)
d=$(printf '%s\n' "${dialog[@]}" | median)
awk -v p="$p" -v d="$d" 'BEGIN { printf "screenshot run of 120 frames, CPU: page %.0f ms, with a dialog %.0f ms; a dialog frame costs %.2f ms more\n", p, d, (d - p) / 120 }'
