#!/bin/sh
# Screenshots of the import dialog for a comma-separated and a bank file,
# of a refused file's status line, of an import applied at start-up, and of
# the duplicate-removal dialog, under a running X server with the date
# pinned: each run must end with status 0, write a 1280 by 800 image and
# leave the data file as it was (a screenshot run writes neither a safety
# copy nor the ledger). Skipped (status 77) without a display or without
# faketime.
#   import_screens.sh <quorly>
. "$(dirname "$0")/screens_lib.sh"

demo="$work/demo-home"
mkdir -p "$demo"
printf 'no header here\r\n' > "$work/refused.csv"
shot import_csv "$demo" QUORLY_IMPORT="$here/import_statement.csv"
shot import_bank "$demo" QUORLY_IMPORT="$here/import_bank.qfx"
shot import_refused "$demo" QUORLY_IMPORT="$work/refused.csv"
shot import_applied "$demo" QUORLY_IMPORT="$here/import_statement.csv" QUORLY_IMPORT_APPLY=1
[ -e "$demo/.quorly" ] && { echo "the data folder was written"; failed=1; }

dupes="$work/dedupe-home"
mkdir -p "$dupes/.quorly"
cp "$here/dedupe_ledger.json" "$dupes/.quorly/ledger.json"
shot dedupe "$dupes" QUORLY_DEDUPE=1
cmp -s "$here/dedupe_ledger.json" "$dupes/.quorly/ledger.json" || { echo "dedupe: the data file changed"; failed=1; }
[ "$(ls "$dupes/.quorly")" = "ledger.json" ] || { echo "dedupe: a file was added beside the ledger"; failed=1; }

exit $failed
