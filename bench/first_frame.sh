#!/usr/bin/env bash
# Exec to the first frame that shows the ledger (the frame after the white
# one the window opens with) of the program's real window, watched from
# outside under an X server of this script's own, with the demonstration
# ledger, 100,000 and 1,000,000 transactions; the CPU time of a frame with a
# dialog open against the page under it, on the software renderer; and for
# the generated ledgers `--backup` (load and save), the window's CPU and
# peak memory until it is idle, and then how long a change takes to show
# from outside: the pointer moved onto the first register line's cleared
# dot (its hover), a click on it (the first change after the start) and
# another (the next change, made while the first one's save may still run).
# The same changes are then timed on the Spending tab of all accounts
# (TESSARY_VIEW=spending) with a search typed into the search box first,
# the register's heaviest view.
#
# The generated ledgers are measured both ways: back to back (one start
# right after another), and after rest: each run follows a start of the
# 1,000,000-transaction ledger and REST seconds of nothing, as on a machine
# whose memory other programs have used and given back.
#   bench/first_frame.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/release; RUNS (default 7) runs per ledger back
# to back, the median is reported. REST_RUNS (default 3) runs after rest,
# REST (default 15) the seconds of rest. FIRST_FRAME_SIZES (default
# "100000 1000000") chooses the generated sizes; FIRST_FRAME_DISPLAY=:N an
# X server already running to measure on; CHANGE_AT (default "323 236") the
# window point clicked, the dot of the first line in the 1280 by 800 window;
# on the Spending tab SPENDING_CHANGE_AT (default "323 542", below the
# chart), with SEARCH_TEXT (default "shop") typed at SEARCH_AT (default
# "1090 136", the search box). FIRST_FRAME_PARTS (default "start spending
# dialog") chooses what is measured: the first frames, backups and changes;
# the changes on the Spending tab with a search; the dialog frame's CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-7}
rest_runs=${REST_RUNS:-3}
rest=${REST:-15}
sizes=${FIRST_FRAME_SIZES:-100000 1000000}
change_at=${CHANGE_AT:-323 236}
spending_change_at=${SPENDING_CHANGE_AT:-323 542}
search_at=${SEARCH_AT:-1090 136}
search_text=${SEARCH_TEXT:-shop}
parts=${FIRST_FRAME_PARTS:-start spending dialog}
part() { case " $parts " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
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
if [ -n "${FIRST_FRAME_DISPLAY:-}" ]; then
    export DISPLAY=$FIRST_FRAME_DISPLAY
fi
for n in $(seq 200 249); do
    [ -n "${FIRST_FRAME_DISPLAY:-}" ] && break
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
done
[ -n "$xvfb_pid" ] || [ -n "${FIRST_FRAME_DISPLAY:-}" ] || { echo "no free display number"; exit 2; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med() { echo $1 | tr ' ' '\n' | median; }
# Of the changes, those shown (negative: nothing changed within 5 s).
shown() {
    local s missed
    s=$(echo $1 | tr ' ' '\n' | awk 'NF && $1 >= 0' | median)
    missed=$(echo $1 | tr ' ' '\n' | awk 'NF && $1 < 0' | wc -l)
    [ -z "$(echo $1 | tr ' ' '\n' | awk 'NF && $1 >= 0')" ] && s="none"
    [ "$missed" -gt 0 ] && s="$s (not shown in $missed runs)"
    echo "$s"
}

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

# window <home> [--idle | --change X Y]: one start, timed to the first frame
# that shows the ledger (with --idle also "CPU-at-first-frame
# CPU-until-idle peak-MB", with --change after those "hover-ms
# first-change-ms next-change-ms").
window() {
    local home=$1
    shift
    rm -rf "$work/run" && cp -r "$home" "$work/run"
    env HOME="$work/run" XDG_CONFIG_HOME="$work/run/config" XDG_CACHE_HOME="$work/cache" "$watch" "$@" 60 "$quorly"
}
# backup <home>: one `--backup` of the ledger, "elapsed-ms system-ms".
backup() {
    rm -rf "$work/run" && cp -r "$1" "$work/run"
    /usr/bin/env time -f "%e %S" env HOME="$work/run" XDG_CONFIG_HOME="$work/run/config" "$quorly" \
        --backup "$work/run/backup.json" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f %.0f\n", $1 * 1000, $2 * 1000 }'
}
# rested: a large start, ended at its first frame, then the rest.
rested() {
    window "$work/big1000000" >/dev/null || true
    sleep "$rest"
}
# both_ways <label> <home>: the first frame, `--backup`, CPU and peak
# memory until idle and the changes after it, back to back and after rest.
both_ways() {
    local label=$1 home=$2 t b w
    for way in "back to back" "after rest"; do
        local frames="" idle_cpu="" first_cpu="" peaks="" backups="" kernel="" hovers="" firsts="" nexts="" n=$runs
        [ "$way" = "after rest" ] && n=$rest_runs
        window "$home" >/dev/null || true  # the shader cache filled
        for _ in $(seq "$n"); do
            [ "$way" = "after rest" ] && rested
            # shellcheck disable=SC2086  # the point's two numbers
            w=$(window "$home" --change $change_at) || { echo "$label: failed"; return 1; }
            read -r t c1 c2 m h f x <<<"$w"
            frames="$frames $t" first_cpu="$first_cpu $c1" idle_cpu="$idle_cpu $c2" peaks="$peaks $m"
            hovers="$hovers $h" firsts="$firsts $f" nexts="$nexts $x"
            [ "$way" = "after rest" ] && rested
            b=$(backup "$home")
            backups="$backups ${b% *}" kernel="$kernel ${b#* }"
        done
        echo "$label, $way: first frame median $(med "$frames") ms (runs:$frames);" \
            "--backup median $(med "$backups") ms, of it kernel $(med "$kernel") ms (runs:$backups);" \
            "window CPU at the first frame $(med "$first_cpu") ms, until idle $(med "$idle_cpu") ms;" \
            "peak memory until idle $(med "$peaks") MB;" \
            "after idle, the pointer's hover shows in $(shown "$hovers") ms, the first change in" \
            "$(shown "$firsts") ms (runs:$firsts), the next in $(shown "$nexts") ms (runs:$nexts)"
    done
}

# spending_search <label> <home>: on the Spending tab of all accounts, the
# search typed once the window is idle, then the hover and the two clicks
# of a cleared dot, back to back; with the peak memory until then.
spending_search() {
    local label=$1 home=$2 w peaks="" hovers="" firsts="" nexts=""
    TESSARY_VIEW=spending window "$home" >/dev/null || true  # the shader cache filled
    for _ in $(seq "$runs"); do
        # shellcheck disable=SC2086  # the points' two numbers
        w=$(TESSARY_VIEW=spending window "$home" --type $search_at "$search_text" --change $spending_change_at) ||
            { echo "$label: failed"; return 1; }
        read -r _ _ _ m h f x <<<"$w"
        peaks="$peaks $m" hovers="$hovers $h" firsts="$firsts $f" nexts="$nexts $x"
    done
    echo "$label, Spending tab of all accounts, \"$search_text\" typed in the search: peak memory" \
        "$(med "$peaks") MB (runs:$peaks); the pointer's hover shows in $(shown "$hovers") ms, the first change in" \
        "$(shown "$firsts") ms (runs:$firsts), the next in $(shown "$nexts") ms (runs:$nexts)"
}

mkdir -p "$work/demo"
part start && first_frame "demonstration ledger" "$work/demo"
for n in $sizes 1000000; do
    [ -e "$work/big$n" ] && continue
    mkdir -p "$work/big$n/.quorly"
    "$make" "$work/big$n/.quorly/ledger.json" "$n"
done
for n in $sizes; do
    if part start; then
        first_frame "$n transactions" "$work/big$n"
        both_ways "$n transactions" "$work/big$n"
    fi
    part spending && spending_search "$n transactions" "$work/big$n"
done
part dialog || exit 0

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
