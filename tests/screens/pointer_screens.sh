#!/bin/sh
# What only the pointer shows, taken by pointer_shots under a running X
# server with the date pinned: hover texts, open drop-down lists, a report
# opened after another was scrolled, and the month header for months of
# different name lengths. The run must end with status 0, write every
# image at the window's size and write no data file. Skipped (status 77)
# without a display or without faketime.
#   pointer_screens.sh <pointer_shots>
# Set QUORLY_KEEP_SHOTS to a folder to keep the images there.
set -u
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v faketime >/dev/null 2>&1 || { echo "no faketime: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/shots"
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    faketime '2026-06-15 12:00:00' "$1" "$work/shots" 2026-06-15 1280 || { echo "exit status $?"; exit 1; }
failed=0
n=0
for f in "$work/shots"/*.png; do
    size=$(od -An -tu1 -j16 -N8 "$f" | awk '{ printf "%dx%d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }')
    [ "$size" = 1280x800 ] || { echo "$(basename "$f") is $size"; failed=1; }
    n=$((n + 1))
    [ -n "${QUORLY_KEEP_SHOTS:-}" ] && cp "$f" "$QUORLY_KEEP_SHOTS"/
done
[ $n -eq 9 ] || { echo "$n images"; failed=1; }
[ -z "$(ls -A "$work/home")" ] || { echo "a file was written"; failed=1; }
exit $failed
