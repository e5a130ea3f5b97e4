#!/bin/sh
# How the pages fit the window, taken by layout_shots under a running X
# server with the date pinned: the registers, the entry row (new, and a
# split transaction opened by a double click low in the list), a chart
# bar's hover text, the register beside an open list, the budget page, the
# categories page renaming a category and a saved report's view, then the
# entry row on an existing line, the Spending and Income tabs, a
# split transaction opened as at start-up and the status line's longer
# messages, at the smallest window (960 by 560) and at the smallest width with the
# default height (960 by 800), on the demonstration ledger (also at 1280
# by 800, where the exact widths fit and nothing may move)
# and on a generated ledger of 100,000 transactions. Every run must end
# with status 0, write every image at the window's size and write no data
# file. Skipped (status 77) without a display or without faketime.
#   layout_screens.sh <layout_shots> <make_big_ledger> [quick]
# "quick" (the sanitizer build, many times slower) leaves out the large
# ledger. Set QUORLY_KEEP_SHOTS to a folder to keep the images there.
set -u
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v faketime >/dev/null 2>&1 || { echo "no faketime: skipped"; exit 77; }
shots=$1
big=$2
quick=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
failed=0

# run <name> <today> <width>x<height> [ledger file]
run() {
    name=$1
    today=$2
    size=$3
    shift 3
    mkdir -p "$work/$name"
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        faketime "$today 12:00:00" "$shots" "$work/$name" "$today" "$size" "$@" || {
        echo "$name: exit status $?"
        failed=1
        return
    }
    n=0
    for f in "$work/$name"/*.png; do
        got=$(od -An -tu1 -j16 -N8 "$f" | awk '{ printf "%dx%d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }')
        [ "$got" = "$size" ] || { echo "$name/$(basename "$f") is $got"; failed=1; }
        n=$((n + 1))
        if [ -n "${QUORLY_KEEP_SHOTS:-}" ]; then cp "$f" "$QUORLY_KEEP_SHOTS/$name-$(basename "$f")"; fi
    done
    # One image a scene, as many as the program said it plays.
    want=$(cat "$work/$name/scenes" 2>/dev/null || echo none)
    [ "$n" = "$want" ] || { echo "$name: $n images of $want"; failed=1; }
    echo "$name: ok"
}

run demo-960x560 2026-06-15 960x560
run demo-960x800 2026-06-15 960x800
run demo-1280x800 2026-06-15 1280x800
if [ "$quick" != quick ]; then
    "$big" "$work/big.json" 100000 || { echo "no large ledger"; exit 1; }
    run big-960x560 2026-12-15 960x560 "$work/big.json"
    run big-960x800 2026-12-15 960x800 "$work/big.json"
fi
[ -z "$(ls -A "$work/home")" ] || { echo "a file was written"; failed=1; }
exit $failed
