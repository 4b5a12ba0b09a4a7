#!/usr/bin/env bash
# byhand.sh card takes from a reader's mouth only a card that the reader gave back: a card put
# in a moment ago still lies there unread, and is left until the reader has taken it in and
# given it back. Here a hand plays the reader (the card moved into inside/ and back to slot/,
# as the emulated reader moves it).
#
#   card.sh ROOT BIN
set -euo pipefail
root=$1 bin=$2
work="$(mktemp -d /tmp/byhand-card.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export STATION="$work/station" BYHAND_BIN="$bin"
fail() { echo "FAIL: $*" >&2; exit 1; }
byhand() { bash "$root/scripts/byhand.sh" "$@"; }
byhand setup >/dev/null
validator="$STATION/box/readers/validator"
vm1="$STATION/vm1/readers/vm1"
mkdir -p "$validator/inside"

byhand card new validator >/dev/null
card="$(basename "$(find "$validator/slot" -type f | head -n 1)")"
[ -n "$card" ] || fail "no card in the validator's mouth"
# Asked at once, the hand waits for the validator instead of carrying off the blank card.
BYHAND_CARD_WAIT=20 byhand card validator vm1 >"$work/carry.out" 2>&1 &
carry=$!
sleep 0.5
[ -e "$validator/slot/$card" ] || fail "the card was carried off before the validator read it"
kill -0 "$carry" 2>/dev/null || fail "byhand.sh card did not wait: $(cat "$work/carry.out")"
# The validator takes the card in, writes it and gives it back: then the hand carries it.
mv "$validator/slot/$card" "$validator/inside/"
echo "0102991011" >"$validator/inside/$card"
mv "$validator/inside/$card" "$validator/slot/"
wait "$carry" || fail "byhand.sh card failed: $(cat "$work/carry.out")"
[ -e "$vm1/slot/$card" ] || fail "the card did not reach the voting machine's mouth"

# A card nobody takes in is not carried: the hand gives up with a reason.
if BYHAND_CARD_WAIT=1 byhand card vm1 urn >"$work/stuck.out" 2>&1; then
  fail "a card the voting machine never read was carried to the urn"
fi
grep -q "has not given back" "$work/stuck.out" || fail "no reason given: $(cat "$work/stuck.out")"
[ -e "$vm1/slot/$card" ] || fail "the unread card left the voting machine's mouth"
echo "byhand.sh card takes only a card the reader gave back"
