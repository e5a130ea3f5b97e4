#!/bin/sh
# Screenshots of the bank dialogs and of a connected account's register
# under a running X server, with the date pinned: the bank-connections
# dialog (QUORLY_PLAID=settings), the connect dialog for a connection the
# fake bank-sync server holds (QUORLY_PLAID=demo) and the register of an
# account linked to a bank. Each run must end with status 0, write a 1280 by
# 800 image, leave the data file as it was and open nothing outside the
# program. Skipped (status 77) without a display or without faketime.
#   bank_screens.sh <quorly> <quorly_fake_bank> [folder of this script]
# Set QUORLY_KEEP_SHOTS to a folder to keep the images there.
fake_bank=$2
. "$(dirname "$0")/screens_lib.sh"

bank_pid=
cleanup() {
    [ -n "$bank_pid" ] && kill "$bank_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; failed=1; }

mkdir -p "$work/bin"
# An opener that leaves a mark: nothing may be opened in screenshot mode.
printf '#!/bin/sh\ntouch "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
# faketime preloads its library, which a sanitizer build would refuse.
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# bank_shot <name> <home> <VAR=value>...: a shot whose program finds the
# marking opener first.
bank_shot() {
    shot "$@" PATH="$work/bin:$PATH"
    [ ! -e "$work/opened" ] || fail "$1: something was opened"
}

# The demonstration ledger with three bank connections.
linked="$work/linked-home"
mkdir -p "$linked/.quorly"
env HOME="$linked" XDG_CONFIG_HOME="$linked/config" ASAN_OPTIONS="$asan" faketime '2026-06-15 12:00:00' \
    "$quorly" --backup "$work/demo.json" || fail "the demonstration ledger couldn't be written"
{ sed '/^  "plaid": {/,$d' "$work/demo.json"; printf '  "plaid": '; cat "$here/bank_state.json"; echo '}'; } \
    > "$linked/.quorly/ledger.json"
bank_shot bank_settings "$linked" QUORLY_PLAID=settings
bank_shot bank_register "$linked" TESSARY_VIEW=account QUORLY_ACCOUNT="Everyday Checking"

# The connect dialog for the connection the fake server holds.
"$fake_bank" "$here/bank_server.json" 300 > "$work/bank.out" &
bank_pid=$!
for _ in $(seq 100); do [ -s "$work/bank.out" ] && break; sleep 0.1; done
server=$(head -n 1 "$work/bank.out")
case "$server" in
    http://127.0.0.1:*) ;;
    *) fail "the fake bank-sync server didn't start"; exit 1 ;;
esac
demo="$work/demo-home"
mkdir -p "$demo"
bank_shot bank_connect "$demo" QUORLY_PLAID=demo QUORLY_PLAID_SERVER="$server"
[ -e "$demo/.quorly/ledger.json" ] && fail "a data file was written"

exit $failed
