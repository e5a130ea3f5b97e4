#!/bin/sh
# The printed page of start-up's print request in screenshot mode, and the
# report charts drawn in a window, under a running X server with the date
# pinned. Skipped (status 77) without a display or without faketime.
#   report_screens.sh <quorly> <report_chart_shots>
# Set QUORLY_KEEP_SHOTS to a folder to keep the chart images there.
set -u
quorly=$1
shots=$2
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v faketime >/dev/null 2>&1 || { echo "no faketime: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$1"; failed=1; }

home="$work/home"
tmp="$work/tmp"
mkdir -p "$home/.quorly" "$tmp" "$work/bin"
# An opener that leaves a mark: screenshot mode must not start it.
printf '#!/bin/sh\ntouch "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
# faketime preloads its library, which a sanitizer build would refuse.
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# run <VAR=value> <arguments...>: the program with the date pinned, in a
# time zone nine hours ahead of UTC (written out, so no zone files are
# needed): noon there is 3 AM in UTC, so the page's time of printing shows
# that local time is used.
run() {
    var=$1
    shift
    env HOME="$home" XDG_CONFIG_HOME="$home/config" TMPDIR="$tmp" PATH="$work/bin:$PATH" ASAN_OPTIONS="$asan" \
        TZ=JST-9 "$var" faketime '2026-06-15 12:00:00' "$quorly" "$@"
}

# A data file of the demonstration ledger, with an old modification time.
data="$home/.quorly/ledger.json"
run TESSARY_REPORT= --backup "$data" || fail "the data file couldn't be made"
touch -d '2020-01-02 03:04:05' "$data"
sum=$(cksum < "$data")
mtime=$(stat -c %Y "$data")
page="$tmp/Quorly Print/Budget vs_ Actual This Month.html"

# files: every file under the work folder but the program's opener.
files() { (cd "$work" && find . -path ./bin -prune -o -type f -print | sort); }

print_run() {
    run TESSARY_REPORT=print --screenshot "$work/shot.png"
    status=$?
    [ $status -eq 0 ] || fail "print run $1: exit status $status"
    [ -f "$page" ] || { fail "print run $1: no page at $page"; return; }
    grep -q '<title>Budget vs. Actual This Month</title>' "$page" || fail "print run $1: no title"
    grep -q 'This Month: 06/01/2026 – 06/30/2026' "$page" || fail "print run $1: no date range"
    grep -q 'Printed June 15, 2026 at 12:00 PM' "$page" || fail "print run $1: no local time of printing"
    grep -q '<tr class="total"><td>Total expenses</td>' "$page" || fail "print run $1: no table"
    [ "$(cksum < "$data")" = "$sum" ] || fail "print run $1: the data file changed"
    [ "$(stat -c %Y "$data")" = "$mtime" ] || fail "print run $1: the data file was touched"
    [ ! -e "$work/opened" ] || fail "print run $1: the page was opened"
    [ "$(stat -c %a "$tmp/Quorly Print")" = 700 ] || fail "print run $1: the print folder is not private"
}

print_run 1
expected=$(printf '%s\n' "./home/.quorly/ledger.json" "./shot.png" "./tmp/Quorly Print/Budget vs_ Actual This Month.html")
[ "$(files)" = "$expected" ] || { fail "files left behind:"; files; }
echo "print run 1: ok"

# A second run replaces the page and keeps what else is in the folder.
echo "keep" > "$tmp/Quorly Print/other.html"
echo "old page" > "$page"
print_run 2
grep -q 'old page' "$page" && fail "print run 2: the page was not replaced"
[ "$(cat "$tmp/Quorly Print/other.html")" = keep ] || fail "print run 2: another file changed"
echo "print run 2: ok"

# The charts, one image per kind.
mkdir -p "$work/charts"
"$shots" "$work/charts" 2026-06-15
status=$?
[ $status -eq 0 ] || fail "chart shots: exit status $status"
for f in budget spending income networth; do
    [ -s "$work/charts/$f.png" ] || fail "chart shots: no $f.png"
done
[ -n "${QUORLY_KEEP_SHOTS:-}" ] && cp "$work"/charts/*.png "$QUORLY_KEEP_SHOTS"/
echo "chart shots: ok"
exit $failed
