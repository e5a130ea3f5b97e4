#!/bin/sh
# Screenshots of the home, budget and categories pages under a running X
# server with the date pinned: on the demonstration ledger (at the default
# and at the smallest width), on the starter ledger and on a generated
# ledger of 100,000 transactions. Each run must end with status 0, write an
# image of the window's size and leave the data file byte for byte as it
# was. Skipped (status 77) without a display or without faketime.
#   page_screens.sh <quorly> <write_ledger> [quick]
# "quick" (the sanitizer build, many times slower) takes each page once on
# the demonstration ledger and the home page on the large one.
# Set QUORLY_KEEP_SHOTS to a folder to keep the images there.
set -u
quorly=$1
write_ledger=$2
quick=${3:-}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v faketime >/dev/null 2>&1 || { echo "no faketime: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
day=2026-06-15

# The width and height a PNG file declares.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }'
}

# ledger <name> <demo|starter|big> [transactions]: a home folder holding
# that ledger, and a copy of its data file to compare with.
ledger() {
    mkdir -p "$work/$1/.quorly"
    "$write_ledger" "$2" "$work/$1/.quorly/ledger.json" "$day" ${3:-} || { echo "$1: no ledger"; failed=1; }
    cp "$work/$1/.quorly/ledger.json" "$work/$1.json"
}

# shot <ledger name> <view> <width>
shot() {
    name="$1-$2-$3"
    home="$work/$1"
    out="$work/$name.png"
    # faketime preloads its library, which a sanitizer build would refuse.
    env HOME="$home" XDG_CONFIG_HOME="$home/config" TESSARY_VIEW="$2" QUORLY_WIDTH="$3" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        faketime "$day 12:00:00" "$quorly" --screenshot "$out"
    status=$?
    if [ $status -ne 0 ]; then
        echo "$name: exit status $status"
        failed=1
        return
    fi
    size=$(png_size "$out")
    [ "$size" = "${3}x800" ] || { echo "$name: image is $size"; failed=1; }
    cmp -s "$work/$1.json" "$home/.quorly/ledger.json" || { echo "$name: the data file changed"; failed=1; }
    [ -n "${QUORLY_KEEP_SHOTS:-}" ] && cp "$out" "$QUORLY_KEEP_SHOTS/"
    echo "$name: ok"
}

ledger demo demo
ledger starter starter
ledger big big 100000
for view in home budget categories; do
    shot demo $view 1280
    [ "$quick" = quick ] && continue
    shot demo $view 960
    shot starter $view 1280
    shot big $view 1280
done
[ "$quick" = quick ] && shot big home 1280
exit $failed
