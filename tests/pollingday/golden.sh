#!/usr/bin/env bash
# A 100-voter day of one family through stationrun with a fixed seed, compared with the day kept
# in golden/FAMILY: the deciphered result table, the cards the urn kept and the digests of the
# result diskettes' tables and MAC files (equal), and the day's machine time (within 1 %).
#
#   golden.sh BINDIR ELECTION FAMILY GOLDENDIR            compare
#   golden.sh BINDIR ELECTION FAMILY GOLDENDIR --record   write the goldens from this build
set -euo pipefail
bin=$1 election=$2 family=$3 golden=$4 record=${5:-}
voters=100
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$bin/stationrun" --bin "$bin" --election "$election" --family "$family" --voters $voters \
  --seed 1 --work "$dir/day" --keep --quiet >"$dir/out" 2>&1 || {
  cat "$dir/out"
  exit 1
}
day=$dir/day
machine=$(sed -n 's/^[0-9]* voters, \([0-9.]*\) s of machine time.*/\1/p' "$dir/out")
[ -n "$machine" ] || { echo "no machine time in the runner's output:"; cat "$dir/out"; exit 1; }

# What the day leaves: the table as the counting station reads it, every card the urn kept
# (its name and its text), the digests of the result tables and MAC files on every result
# diskette and at the counting station. The stores are left out: which slot a vote takes
# follows the box's polling loop, whose passes move with the machine's timing.
mkdir -p "$dir/now"
cp "$day/count/opened1/TABLE.URN" "$dir/now/TABLE.URN"
for card in $(ls "$day/box/readers/urn/box" | sort -V); do
  printf '%s: %s\n' "$card" "$(cat "$day/box/readers/urn/box/$card")"
done >"$dir/now/cards"
(
  cd "$day"
  find box/c box/diskettes count -type f \( -iname TABLE.URN -o -iname be.3 \) |
    LC_ALL=C sort | xargs sha256sum
) >"$dir/now/files.sha256"
echo "$machine" >"$dir/now/machine-time"

if [ "$record" = --record ]; then
  mkdir -p "$golden"
  cp "$dir/now/"* "$golden/"
  echo "goldens of the $family day written to $golden ($machine s of machine time)"
  exit 0
fi

status=0
for f in TABLE.URN cards files.sha256; do
  if ! diff -u "$golden/$f" "$dir/now/$f" >"$dir/diff"; then
    echo "the day's $f differs from the golden one:"
    head -40 "$dir/diff"
    status=1
  fi
done
expected=$(cat "$golden/machine-time")
if ! awk -v a="$machine" -v b="$expected" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= b / 100) }'; then
  echo "machine time $machine s, the golden day's $expected s: more than 1 % apart"
  status=1
fi
[ $status -eq 0 ] && echo "the $family day equals the golden one ($machine s of machine time, golden $expected s)"
exit $status
