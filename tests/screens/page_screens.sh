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
. "$(dirname "$0")/screens_lib.sh"
write_ledger=$2
quick=${3:-}

# ledger <name> <demo|starter|big> [transactions]: a home folder holding
# that ledger.
ledger() {
    mkdir -p "$work/$1/.quorly"
    "$write_ledger" "$2" "$work/$1/.quorly/ledger.json" 2026-06-15 ${3:-} || { echo "$1: no ledger"; failed=1; }
}

# page <ledger name> <view> <width>
page() {
    expect_size="${3}x800"
    shot "$1-$2-$3" "$work/$1" TESSARY_VIEW="$2" QUORLY_WIDTH="$3"
}

ledger demo demo
ledger starter starter
ledger big big 100000
for view in home budget categories; do
    page demo $view 1280
    [ "$quick" = quick ] && continue
    page demo $view 960
    page starter $view 1280
    page big $view 1280
done
[ "$quick" = quick ] && page big home 1280
exit $failed
