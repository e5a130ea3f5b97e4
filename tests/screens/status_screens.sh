#!/bin/sh
# Screenshots of the status line's long messages under a running X server
# with the date pinned: an import whose result takes two lines and a
# refused statement whose line number and advice come last, on the
# register page at the default and at the smallest width. Each run must
# end with status 0 and write an image of the window's size, and the data
# file must stay as it was (a screenshot run writes neither a safety copy
# nor the ledger). Skipped (status 77) without a display or without
# faketime.
#   status_screens.sh <quorly>
# Set QUORLY_KEEP_SHOTS to a folder to keep the images there.
. "$(dirname "$0")/screens_lib.sh"

home="$work/status-home"
mkdir -p "$home/.quorly"
cp "$here/status_ledger.json" "$home/.quorly/ledger.json"
for width in 1280 960; do
    expect_size="${width}x800"
    shot "status-import-$width" "$home" QUORLY_WIDTH=$width QUORLY_IMPORT="$here/status_statement.csv" \
        QUORLY_IMPORT_APPLY=1
    shot "status-refused-$width" "$home" QUORLY_WIDTH=$width QUORLY_IMPORT="$here/refused_statement.csv"
done
cmp -s "$here/status_ledger.json" "$home/.quorly/ledger.json" || { echo "status: the data file changed"; failed=1; }
[ "$(ls "$home/.quorly")" = "ledger.json" ] || { echo "status: a file was added beside the ledger"; failed=1; }
exit $failed
