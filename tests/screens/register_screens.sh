#!/bin/sh
# Screenshots of the register and the entry row under a running X server,
# with the date pinned: each run must end with status 0, write a
# 1280 by 800 image and leave the data file as it was. Skipped (status 77)
# without a display or without faketime.
#   register_screens.sh <quorly>
. "$(dirname "$0")/screens_lib.sh"

demo="$work/demo-home"
mkdir -p "$demo"
shot account "$demo" TESSARY_VIEW=account QUORLY_ACCOUNT="Everyday Checking"
shot spending "$demo" TESSARY_VIEW=spending
shot new "$demo" TESSARY_EDIT=new
[ -e "$demo/.quorly/ledger.json" ] && { echo "a data file was written"; failed=1; }

split="$work/split-home"
mkdir -p "$split/.quorly"
cp "$here/split_ledger.json" "$split/.quorly/ledger.json"
shot split "$split" TESSARY_VIEW=account QUORLY_ACCOUNT="Everyday Checking" TESSARY_EDIT=split
cmp -s "$here/split_ledger.json" "$split/.quorly/ledger.json" || { echo "split: the data file changed"; failed=1; }

exit $failed
