#!/usr/bin/env bash
# The real-device path: one voter's card through a TESSARIO voting machine whose reader is on a
# host pseudo-terminal (MACHINE_COM2=tty:...), with the emulated reader on its other end, in
# real time. The card is prepared as the validator does, the voter votes blank, and the urn's
# check of the voted card must find the blank vote.
#
#   pty.sh BINDIR BOXCARD READERPTY
set -euo pipefail
bin=$1 boxcard=$2 readerpty=$3
dir=$(mktemp -d)
reader=
cleanup() {
  [ -n "$reader" ] && kill "$reader" 2>/dev/null && wait "$reader" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

cat >"$dir/election.txt" <<EOF
date: 13.10.2024
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr
access-code: 12345678
ballot: 1
  list: UNIQUE
    effective: DUPONT / Jean
EOF
"$bin/mkelection" "$dir/election.txt" "$dir/diskettes" >/dev/null
mkdir -p "$dir/vm/c" "$dir/vm/readers/vm1/slot" "$dir/cards"
cp -r "$dir/diskettes/1" "$dir/vm/a"
"$bin/mkelection" --pctype 5 "$dir/vm/c/PcType.dat"
"$boxcard" prepare "$dir/diskettes/1/URNE.TBL" 1234567896 N "$dir/cards/voter1" tessario

STATION_DIR="$dir/vm" "$readerpty" vm1 "$dir/link" &
reader=$!
for _ in $(seq 100); do [ -s "$dir/link" ] && break; sleep 0.1; done
tty=$(cat "$dir/link")

touch() { printf 'pen %d %d\nwait 100\npen off\nwait 300\n' "$1" "$2"; }
{
  echo "until screen Message 30 within 60000"
  echo "insert vm1 $dir/cards/voter1"
  echo "until screen UNIQUE within 30000"
  echo "wait 300"
  touch 319 90 # the blank-vote box
  echo "until screen Message 55 within 30000"
  touch 170 245 # confirmed
  echo "until screen Message 38 within 60000"
  echo "until card vm1 mouth within 30000"
  echo "take vm1 $dir/cards/voted"
  echo "off"
} >"$dir/script"

(cd "$dir/vm/a" && env STATION_DIR="$dir/vm" MACHINE_CLOCK=real MACHINE_COM2="tty:$tty,lines" \
  MACHINE_ALARM=tessario MACHINE_KEYBOARD=none SCREEN_TERMINAL=0 DOS_SYNC=0 \
  VOTEMACHINE_ACCESS_CODE=1234567896 MACHINE_SCRIPT="$dir/script" \
  timeout 100 "$bin/votemachine" </dev/null 2>"$dir/votemachine.err") || {
  cat "$dir/votemachine.err" >&2
  exit 1
}

kept=$("$boxcard" accept "$dir/diskettes/1/URNE.TBL" 1234567896 "$dir/cards/voted" tessario)
case "$kept" in
  ????N99*) echo "the urn reads the blank vote: $kept" ;;
  *) echo "unexpected vote on the card: $kept" >&2; exit 1 ;;
esac
