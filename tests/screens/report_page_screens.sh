#!/bin/sh
# Screenshots of the Reports tab under a running X server with the date
# pinned: the library, the library with a report selected and with all
# reports, the report dialog for a new report and an open report, on the
# demonstration ledger and on a generated ledger of 100,000 transactions.
# Each run must end with status 0 and write a 1280 by 800 image, and the
# data file must stay as it was, byte for byte and untouched. Skipped
# (status 77) without a display or without faketime.
#   report_page_screens.sh <quorly> <ledger generator>
#   report_page_screens.sh <quorly> <ledger generator> quick
# takes only the library with a selection, the dialog and an open report of
# the demonstration ledger and an open report of the large one (for slow
# sanitizer builds). Set QUORLY_KEEP_SHOTS to a folder to keep the images
# there.
set -u
quorly=$1
generate=$2
quick=${3:-}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v faketime >/dev/null 2>&1 || { echo "no faketime: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$1"; failed=1; }
# faketime preloads its library, which a sanitizer build would refuse.
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# The width and height a PNG file declares.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }'
}

# shot <name> <home> <VAR=value>...
shot() {
    name=$1
    home=$2
    shift 2
    out="$work/shots/$name.png"
    data="$home/.quorly/ledger.json"
    sum=$(cksum < "$data")
    mtime=$(stat -c %Y "$data")
    env HOME="$home" XDG_CONFIG_HOME="$home/config" TMPDIR="$work/tmp" ASAN_OPTIONS="$asan" "$@" \
        faketime '2026-06-15 12:00:00' "$quorly" --screenshot "$out"
    status=$?
    [ $status -eq 0 ] || { fail "$name: exit status $status"; return; }
    size=$(png_size "$out")
    [ "$size" = "1280x800" ] || fail "$name: image is $size"
    [ "$(cksum < "$data")" = "$sum" ] || fail "$name: the data file changed"
    [ "$(stat -c %Y "$data")" = "$mtime" ] || fail "$name: the data file was touched"
    echo "$name: ok"
}

# shots <prefix> <home> <names>: start-ups of the Reports tab.
shots() {
    prefix=$1
    home=$2
    shift 2
    for which in "$@"; do
        case $which in
            library) shot "$prefix-library" "$home" TESSARY_VIEW=reports ;;
            select) shot "$prefix-select" "$home" TESSARY_VIEW=reports TESSARY_REPORT=select ;;
            standard) shot "$prefix-standard" "$home" TESSARY_VIEW=reports TESSARY_REPORT=standard ;;
            new) shot "$prefix-new" "$home" TESSARY_VIEW=reports TESSARY_REPORT=new ;;
            open) shot "$prefix-open" "$home" TESSARY_REPORT=open ;;
        esac
    done
}
all="library select standard new open"

mkdir -p "$work/shots" "$work/tmp"

# The demonstration ledger as a data file, with an old modification time.
demo="$work/demo"
mkdir -p "$demo/.quorly"
env HOME="$demo" XDG_CONFIG_HOME="$demo/config" ASAN_OPTIONS="$asan" faketime '2026-06-15 12:00:00' \
    "$quorly" --backup "$demo/.quorly/ledger.json" || fail "the demonstration data file couldn't be made"
touch -d '2020-01-02 03:04:05' "$demo/.quorly/ledger.json"
if [ "$quick" = quick ]; then shots demo "$demo" select new open; else shots demo "$demo" $all; fi

big="$work/big"
mkdir -p "$big/.quorly"
"$generate" "$big/.quorly/ledger.json" 100000 || fail "the large data file couldn't be made"
touch -d '2020-01-02 03:04:05' "$big/.quorly/ledger.json"
if [ "$quick" = quick ]; then shots big "$big" open; else shots big "$big" $all; fi

# Screenshot mode writes nothing else: no safety copies, no print pages.
left=$(cd "$work" && find demo big tmp -type f | sort | tr '\n' ' ')
[ "$left" = "big/.quorly/ledger.json demo/.quorly/ledger.json " ] || fail "files left behind: $left"

[ -n "${QUORLY_KEEP_SHOTS:-}" ] && cp "$work"/shots/*.png "$QUORLY_KEEP_SHOTS"/
exit $failed
