#!/usr/bin/env bash
# The polling station's figures (docs/station.md): wall time of whole polling days in virtual
# time as the deck grows, with durability off and on; CPU of each program idle in real time;
# peak memory of each program headless; the time from the card in the urn to the vote kept.
#
#   bash bench/station/figures.sh [BUILD]      (default build; the programs must be built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
bin="$(cd "$build/bin" && pwd)"
run() { "$bin/stationrun" --bin "$bin" --quiet "$@"; }

echo "## Polling days in virtual time (samples/election.txt)"
echo
echo "| family | voters | durable | wall time | machine time | peak memory box / machine | card into the urn to the vote kept (wall) |"
echo "|---|---|---|---|---|---|---|"
for spec in "tessario 100 off" "tessario 1000 off" "tessario 1000 on" "orvan 100 off" \
  "orvan 1000 off" "orvan 2000 off" "orvan 1000 on"; do
  set -- $spec
  extra=()
  [ "$3" = on ] && extra=(--durable)
  out=$(run --family "$1" --voters "$2" "${extra[@]}")
  wall=$(sed -n 's/.* of machine time, \([0-9.]*\) s of wall time.*/\1 s/p' <<<"$out")
  machine=$(sed -n 's/^[0-9]* voters, \([0-9.]*\) s of machine time.*/\1 s/p' <<<"$out")
  mem=$(sed -n 's/.*peak memory: ballotbox \([0-9.]*\) MiB, votemachine \([0-9.]*\) MiB/\1 \/ \2 MiB/p' <<<"$out")
  urn=$(sed -n 's/.*machine time (at most [0-9]*), \([0-9.]*\) ms of wall time (at most \([0-9.]*\)).*/\1 ms (at most \2 ms)/p' <<<"$out")
  agrees=$(grep -c "agrees" <<<"$out" || true)
  [ "$agrees" -ge 1 ] || { echo "the day of $2 voters did not agree:" >&2; echo "$out" >&2; exit 1; }
  echo "| $1 | $2 | $3 | $wall | $machine | $mem | $urn |"
done

# CPU of a program over 10 s of real time once it waits (a box in its polling loop, a machine
# waiting for a card), from /proc.
cpu_seconds() { awk '{print ($14 + $15) / '"$(getconf CLK_TCK)"'}' "/proc/$1/stat"; }
# IDLE_SETTLE (seconds) is how long the program runs before the measure starts.
idle() {
  local name=$1 dir=$2 cwd=$3
  shift 3
  local settle=${IDLE_SETTLE:-8}
  (cd "$cwd" && exec env STATION_DIR="$dir" MACHINE_CLOCK=real SCREEN_TERMINAL=0 DOS_SYNC=0 \
    MACHINE_PANEL=off "$@" </dev/null >/dev/null 2>&1) &
  local pid=$!
  sleep "$settle"
  local before after
  before=$(cpu_seconds $pid)
  sleep 10
  after=$(cpu_seconds $pid)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  awk -v n="$name" -v b="$before" -v a="$after" 'BEGIN { printf "| %s | %.2f %% |\n", n, (a - b) * 10 }'
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/mkelection" samples/election.txt "$work/diskettes" >/dev/null
for fam in tessario orvan; do
  mkdir -p "$work/$fam/box/c" "$work/$fam/vm/c"
  cp -r "$work/diskettes/1" "$work/$fam/box/a"
  cp -r "$work/diskettes/1" "$work/$fam/vm/a"
done
"$bin/mkelection" --pctype 8 "$work/tessario/box/c/PcType.dat"
"$bin/mkelection" --pctype 5 "$work/tessario/vm/c/PcType.dat"
"$bin/mkelection" --pctype 3 "$work/orvan/box/c/PcType.dat"
"$bin/mkelection" --pctype 1 "$work/orvan/vm/c/PcType.dat"
# The box opened by its script (language, code, normal voting), then left in its loop.
printf 'until lcd FRANCAIS within 20000\ntype 1\nwait 500\ntype 1234567896\nuntil lcd MESSAGE 51 within 60000\ntype 1\n' >"$work/tessario.script"
printf 'until lcd FRANCAIS within 20000\nkeypad 1\nuntil lcd CODE D'"'"'ACCES within 20000\nkeypad 1234567896\nuntil lcd MESSAGE 51 within 60000\nkeypad 1\n' >"$work/orvan.script"
echo
echo "## CPU idle in real time (10 s, one core = 100 %)"
echo
echo "| program | CPU |"
echo "|---|---|"
idle "ballotbox TESSARIO, polling loop" "$work/tessario/box" "$work/tessario/box" \
  MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator MACHINE_KEYBOARD=attached \
  MACHINE_SCRIPT="$work/tessario.script" "$bin/ballotbox"
# The ORVAN box first clears and loads its flash EPROM, in real time about 20 s of flash
# pulses on a new day: the loop is measured after that.
IDLE_SETTLE=30 idle "ballotbox ORVAN, polling loop" "$work/orvan/box" "$work/orvan/box" \
  MACHINE_ORVAN=box MACHINE_LINK=orvan:urn MACHINE_COM1=orvan:validator MACHINE_BIOS=1.0.1 \
  MACHINE_FLASH=28F010 MACHINE_KEYBOARD=none MACHINE_SCRIPT="$work/orvan.script" "$bin/ballotbox"
idle "votemachine TESSARIO, waiting for a card" "$work/tessario/vm" "$work/tessario/vm/a" \
  MACHINE_COM2=tessario:vm1 MACHINE_ALARM=tessario MACHINE_KEYBOARD=none \
  VOTEMACHINE_ACCESS_CODE=1234567896 "$bin/votemachine"
idle "votemachine ORVAN, waiting for a card" "$work/orvan/vm" "$work/orvan/vm/a" \
  MACHINE_ORVAN=terminal MACHINE_LINK=orvan:vm1 MACHINE_KEYBOARD=none \
  VOTEMACHINE_ACCESS_CODE=1234567896 "$bin/votemachine"
