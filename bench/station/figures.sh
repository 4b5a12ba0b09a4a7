#!/usr/bin/env bash
# The polling station's figures (docs/station.md), each case run RUNS times (default 3) and
# given as min / median / max:
# - whole polling days in virtual time as the deck grows, durability off and on: wall time,
#   machine time, peak memory, the card into the urn to the vote kept;
# - where the wall time of the 1,000-voter days goes, as measured: the CPU time of each
#   process (and the part of it spent in the kernel), and how often the programs were let run;
# - the CPU of each program idle in real time, once it shows that it waits (a box in its
#   polling loop, a machine waiting for a card).
#
#   bash bench/station/figures.sh [BUILD]      (default build-release; the programs built)
#   RUNS=N runs of each case; PARTS="days idle" (the default) or one of them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build-release}"
bin="$(cd "$build/bin" && pwd)"
runs=${RUNS:-3}
parts=${PARTS:-days idle}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# min / median / max of numbers, one a line, with a unit and decimals.
spread() {
  sort -g | awk -v unit="$1" -v d="${2:-2}" '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.*f / %.*f / %.*f%s", d, v[1], d, m, d, v[NR], unit }'
}
median() {
  sort -g | awk -v d="${1:-2}" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.*f", d, m }'
}
field() { sed -n "$1" "$2"; }

echo "Machine: $(nproc) cores; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ " $parts " == *" days "* ]]; then
echo
echo "## Polling days in virtual time (samples/election.txt), $runs runs each"
echo
echo "| family | voters | durable | wall time | machine time | peak memory box / machine | card into the urn to the vote kept (wall) |"
echo "|---|---|---|---|---|---|---|"
for spec in "tessario 100 off" "tessario 1000 off" "tessario 1000 on" "orvan 100 off" \
  "orvan 1000 off" "orvan 1000 on" "orvan 2000 off"; do
  set -- $spec
  extra=()
  [ "$3" = on ] && extra=(--durable)
  out="$work/$1-$2-$3"
  : >"$out"
  for ((r = 1; r <= runs; r++)); do
    one=$("$bin/stationrun" --bin "$bin" --quiet --family "$1" --voters "$2" "${extra[@]}")
    grep -q "agrees" <<<"$one" || { echo "the day of $2 voters did not agree:" >&2; echo "$one" >&2; exit 1; }
    echo "$one" >>"$out"
  done
  wall=$(field 's/.* of machine time, \([0-9.]*\) s of wall time.*/\1/p' "$out" | spread " s")
  machine=$(field 's/^[0-9]* voters, \([0-9.]*\) s of machine time.*/\1/p' "$out" | sort -u | tr '\n' ' ')
  box=$(field 's/.*peak memory: ballotbox \([0-9.]*\) MiB.*/\1/p' "$out" | median 1)
  vm=$(field 's/.*peak memory: .*votemachine \([0-9.]*\) MiB/\1/p' "$out" | median 1)
  urn=$(field 's/.*, \([0-9.]*\) ms of wall time (at most.*/\1/p' "$out" | spread " ms" 1)
  echo "| $1 | $2 | $3 | $wall | ${machine% }s | $box / $vm MiB | $urn |"
done

echo
echo "## Where the wall time of a 1,000-voter day goes (medians of the runs above)"
echo
echo "| family | durable | wall | ballotbox CPU (kernel) | votemachine CPU (kernel) | runner CPU (kernel) | programs let run, a voter |"
echo "|---|---|---|---|---|---|---|"
for spec in "tessario 1000 off" "tessario 1000 on" "orvan 1000 off" "orvan 1000 on"; do
  set -- $spec
  out="$work/$1-$2-$3"
  wall=$(field 's/.* of machine time, \([0-9.]*\) s of wall time.*/\1/p' "$out" | median 2)
  cpu() { field "s/^CPU: .*$1 \\([0-9.]*\\) s.*/\\1/p" "$out" | median 2; }
  sys() { field "s/^System time: .*$1 \\([0-9.]*\\) s.*/\\1/p" "$out" | median 2; }
  turns=$(field 's/.*were let run \([0-9]*\) times/\1/p' "$out" | median 0)
  echo "| $1 | $3 | $wall s | $(cpu ballotbox) s ($(sys ballotbox)) | $(cpu votemachine) s ($(sys votemachine)) | $(cpu runner) s ($(sys runner)) | $((turns / $2)) |"
done
fi

# CPU of a program over 10 s of real time once its script has written the marker: the state
# it waits in is on the screen (a box in its polling loop, a machine waiting for a card).
# CPU time of the process so far, in seconds, to the nanosecond (its one thread's schedstat).
cpu_seconds() { awk '{print $1 / 1e9}' "/proc/$1/schedstat"; }
idle_once() {
  local dir=$1 cwd=$2 script=$3
  shift 3
  local marker="$dir/waiting.png"
  rm -f "$marker"
  (cd "$cwd" && exec env STATION_DIR="$dir" MACHINE_CLOCK=real SCREEN_TERMINAL=0 DOS_SYNC=0 \
    MACHINE_PANEL=off MACHINE_SCRIPT="$script" "$@" </dev/null >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 1200); do [ -e "$marker" ] && break; sleep 0.1; done
  [ -e "$marker" ] || { kill $pid; echo "the program did not reach the state measured" >&2; exit 1; }
  sleep 1
  local before after
  before=$(cpu_seconds $pid)
  sleep 10
  after=$(cpu_seconds $pid)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  awk -v b="$before" -v a="$after" 'BEGIN { printf "%.2f\n", (a - b) * 10 }'
}
idle() {
  local name=$1
  shift
  local all=""
  for ((r = 1; r <= runs; r++)); do
    all+="$(idle_once "$@")"$'\n'
  done
  echo "| $name | $(printf '%s' "$all" | spread " %") |"
}

if [[ " $parts " == *" idle "* ]]; then
"$bin/mkelection" samples/election.txt "$work/diskettes" >/dev/null
for fam in tessario orvan; do
  for pc in box vm; do
    mkdir -p "$work/$fam/$pc/c"
    cp -r "$work/diskettes/1" "$work/$fam/$pc/a"
  done
done
"$bin/mkelection" --pctype 8 "$work/tessario/box/c/PcType.dat"
"$bin/mkelection" --pctype 5 "$work/tessario/vm/c/PcType.dat"
"$bin/mkelection" --pctype 3 "$work/orvan/box/c/PcType.dat"
"$bin/mkelection" --pctype 1 "$work/orvan/vm/c/PcType.dat"
# The texts the scripts wait for, as the sample election has them.
message() {
  local text
  text=$(sed -n "s/^message: $1 fr $2 //p" samples/election.txt | head -1)
  echo "${text:-$3}"
}
ready=$(message bb 91 "MESSAGE 91")
mode=$(message bb 51 "MESSAGE 51")
code=$(message bb 29 "MESSAGE 29")
waiting=$(message vm 30 "Message 30")
# The box opened by its script (language, code, normal voting), then left in its loop.
for fam in tessario orvan; do
  keys="type"
  look=""
  [ $fam = orvan ] && keys="keypad" && look="wait 300"
  {
    echo "until lcd FRANCAIS within 20000"
    echo "$look"
    echo "$keys 1"
    [ $fam = orvan ] && echo "until lcd $code within 20000" || echo "wait 500"
    echo "$look"
    echo "$keys 1234567896"
    echo "until lcd $mode within 60000"
    echo "$look"
    echo "$keys 1"
    echo "until lcd $ready within 120000"
    echo "snapshot $work/$fam/box/waiting.png"
  } >"$work/$fam/box.script"
  printf 'until screen %s within 60000\nsnapshot %s\n' "$waiting" "$work/$fam/vm/waiting.png" \
    >"$work/$fam/vm.script"
done
echo
echo "## CPU idle in real time (10 s once the program waits, $runs runs; one core = 100 %)"
echo
echo "| program | CPU |"
echo "|---|---|"
idle "ballotbox TESSARIO, polling loop" "$work/tessario/box" "$work/tessario/box" \
  "$work/tessario/box.script" MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator \
  MACHINE_KEYBOARD=attached "$bin/ballotbox"
idle "ballotbox ORVAN, polling loop" "$work/orvan/box" "$work/orvan/box" \
  "$work/orvan/box.script" MACHINE_ORVAN=box MACHINE_LINK=orvan:urn \
  MACHINE_COM1=orvan:validator MACHINE_BIOS=1.0.1 MACHINE_FLASH=28F010 MACHINE_KEYBOARD=none \
  "$bin/ballotbox"
idle "votemachine TESSARIO, waiting for a card" "$work/tessario/vm" "$work/tessario/vm/a" \
  "$work/tessario/vm.script" MACHINE_COM2=tessario:vm1 MACHINE_ALARM=tessario \
  MACHINE_KEYBOARD=none VOTEMACHINE_ACCESS_CODE=1234567896 "$bin/votemachine"
idle "votemachine ORVAN, waiting for a card" "$work/orvan/vm" "$work/orvan/vm/a" \
  "$work/orvan/vm.script" MACHINE_ORVAN=terminal MACHINE_LINK=orvan:vm1 MACHINE_KEYBOARD=none \
  VOTEMACHINE_ACCESS_CODE=1234567896 "$bin/votemachine"
fi
echo
echo "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
