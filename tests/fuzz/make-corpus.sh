#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target (tests/fuzz/corpus/<target>/) from real files:
# the diskettes mkelection makes of the golden and the sample elections, the golden result
# diskette and cards, the previewers' sample files, and reader answers recorded from the
# emulated readers (fuzz_record_answers). Run from the repository with a build in BUILD
# (default build): bash tests/fuzz/make-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
out=tests/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/mkelection" tests/golden/election.txt "$work/g" >/dev/null
"$build/bin/mkelection" samples/election.txt "$work/s" --seed 7 >/dev/null
g=$work/g/1
s=$work/s/1
split=$'\n@@\n'
rm -rf "$out"
mkdir -p "$out"/{ballotbox_table,ballotbox_card,ballotbox_messages,ballotbox_mac}
mkdir -p "$out"/{votemachine_tables,votemachine_messages,votemachine_keys,media_tools}
mkdir -p "$out"/{pctype,previewers,tessario,orvan}

# A file's bytes, then the split mark, then the next file's (the targets cut their input so).
join() {
  local first=1
  for f in "$@"; do
    [ $first -eq 1 ] || printf '%s' "$split"
    cat "$f"
    first=0
  done
}

for e in g s; do
  d=$work/$e/1
  cp "$d/URNE.TBL" "$out/ballotbox_table/$e"
  cp "$d/MSG_1" "$out/ballotbox_messages/$e"
  { printf '\x01'; join "$d/FLOPPY.BE" "$d/BE.2" "$d/URNE.TBL" "$d/MACHVOTS.TBL"; } \
    >"$out/ballotbox_mac/$e-unwrap"
  join "$d/MACHVOTS.TBL" "$d/MACHVOTL.TBL" "$d/MACHVOTC.TBL" >"$out/votemachine_tables/$e"
  join "$d/MACHVOTS.TBL" "$d/MESSAGEF" "$d/MESSAGEA" "$d/MESSAGEN" \
    >"$out/votemachine_messages/$e"
  join "$d/FLOPPY.BE" "$d/BE.2" "$d/MACHVOTS.TBL" >"$out/votemachine_keys/$e"
  { printf '\x01'; join "$d/BE.2" "$d/URNE.TBL" "$d/FLOPPY.BE"; } >"$out/media_tools/$e-dirmac"
done
{ printf '\x00'; join "$g/FLOPPY.BE" "$g/BE.2" "$g/URNE.TBL" "$g/MACHVOTS.TBL"; } \
  >"$out/ballotbox_mac/g-keys"

# Cards of the golden election: the validator's empty records and voted records.
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  card=${line#*\"}
  card=${card%\"}
  { printf '\x00'; cat "$g/URNE.TBL"; printf '%s%s' "$split" "$card"; } \
    >"$out/ballotbox_card/card$n"
  n=$((n + 1))
done <tests/golden/cards.txt
# The TESSARIO reader's digits of a record: two per character.
digits() {
  local s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      " ") out+="90" ;;
      [0-9]) out+="0$c" ;;
      *) out+=$(printf '%02d' $(($(printf '%d' "'$c") - 55))) ;;
    esac
  done
  printf '%s' "$out"
}
card=$(sed -n '3s/^[^"]*"\(.*\)"$/\1/p' tests/golden/cards.txt)
{ printf '\x01'; cat "$g/URNE.TBL"; printf '%s%s' "$split" "$(digits "$card")"; } \
  >"$out/ballotbox_card/digits"

# The golden result diskette: be.3 and the enciphered table, as written and with be.3 made
# to match a changed table.
{ printf '\x00'; join tests/golden/result-diskette/BE.3 tests/golden/result-diskette/TABLE.URN; } \
  >"$out/media_tools/table"
{ printf '\x04'; join tests/golden/result-diskette/BE.3 tests/golden/result-diskette/TABLE.URN; } \
  >"$out/media_tools/table-matched"
{ printf '\x02'; join tests/golden/result-diskette/BE.3 tests/golden/result-diskette/TABLE.URN; } \
  >"$out/media_tools/filemac"

for t in 3 5 7 8; do
  "$build/bin/mkelection" --pctype "$t" "$out/pctype/type$t" >/dev/null
done

for t in 0 1 2 3; do
  { printf "\\x$((t * 2))"; cat samples/preview/CDT1.DAT; } >"$out/previewers/cdt1-type$t"
done
{ printf '\x00'; cat samples/preview/CDT2.DAT; } >"$out/previewers/cdt2"
{ printf '\x01'; cat samples/preview/listes; } >"$out/previewers/listes"

"$build/tests/bin/fuzz_record_answers" "$out"
