# Shared by the screenshot scripts, sourced with the program as their first
# argument: skips (status 77) without a display or without faketime, sets
# $quorly and $here (the scripts' folder), makes the scratch folder $work,
# and gives `shot`, one screenshot run with the date pinned, checked for
# its exit status, its image size and an untouched data file; $failed says
# whether any check failed; the image must be $expect_size (1280x800 unless
# set). Set QUORLY_KEEP_SHOTS to a folder to keep the
# images there.
set -u
quorly=$1
here=$(dirname "$0")
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 77; }
command -v faketime >/dev/null 2>&1 || { echo "no faketime: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The width and height a PNG file declares.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }'
}

# shot <name> <home> <VAR=value>...
shot() {
    name=$1
    home=$2
    shift 2
    out="$work/$name.png"
    before=""
    [ -f "$home/.quorly/ledger.json" ] && before=$(cksum < "$home/.quorly/ledger.json")
    # faketime preloads its library, which a sanitizer build would refuse.
    env HOME="$home" XDG_CONFIG_HOME="$home/config" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@" faketime '2026-06-15 12:00:00' "$quorly" --screenshot "$out"
    status=$?
    if [ $status -ne 0 ]; then
        echo "$name: exit status $status"
        failed=1
        return
    fi
    size=$(png_size "$out")
    if [ "$size" != "${expect_size:-1280x800}" ]; then
        echo "$name: image is $size"
        failed=1
    fi
    after=""
    [ -f "$home/.quorly/ledger.json" ] && after=$(cksum < "$home/.quorly/ledger.json")
    if [ "$before" != "$after" ]; then
        echo "$name: the data file changed"
        failed=1
    fi
    [ -n "${QUORLY_KEEP_SHOTS:-}" ] && cp "$out" "$QUORLY_KEEP_SHOTS"/
    echo "$name: ok"
}
