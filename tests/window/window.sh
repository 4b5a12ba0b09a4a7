#!/usr/bin/env bash
# The programs' real windows under Xvfb, worked as a person does: xdotool moves the mouse and
# holds each press 120 ms; cards go into the reader's mouth and are taken out of it by hand.
# A script inside the program is the person's eyes: when the screen shows what the person
# waits for, it writes a snapshot under state/, and the hand acts once that file is there.
#
#   window.sh BINDIR BOXCARD WMCLOSE vote tessario|orvan
#       the access code on the keypad, the language and its confirmation, a list, a candidate
#       and the validation: the card comes out with that vote
#   window.sh BINDIR BOXCARD WMCLOSE off votemachine|ballotbox
#       the window closed (WM_DELETE_WINDOW), SIGINT and SIGTERM, while the program waits and
#       while a press is held: each ends it at once with exit code 0, the PC switched off
#
# Exit 77 (skipped) where Xvfb or xdotool is not installed (Debian xvfb, xdotool). With
# WINDOW_TEST_KEEP set the run's directory (the screens the eyes saw) is kept.
set -euo pipefail
bin=$1 boxcard=$2 wmclose=$3 mode=$4 what=$5
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed (Debian packages xvfb and xdotool)"
    exit 77
  }
done

dir=$(mktemp -d)
xvfb= program=
cleanup() {
  if [ -n "$program" ]; then
    kill -KILL "$program" 2>/dev/null || true
    { wait "$program"; } 2>/dev/null || true
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  if [ -n "${WINDOW_TEST_KEEP:-}" ]; then echo "kept: $dir"; else rm -rf "$dir"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$dir/program.err" ] && sed 's/^/  program: /' "$dir/program.err" >&2
  exit 1
}

# A display of our own: the first free one from WINDOW_TEST_DISPLAY (default 57).
. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "${WINDOW_TEST_DISPLAY:-57}" "$dir/xvfb.log" -screen 0 1024x768x24 ||
  fail "no free X display"
xvfb=$XVFB_PID
export SDL_AUDIODRIVER=dummy

# The election: one ballot with two lists in French and Dutch; the texts the eyes look for.
cat >"$dir/election.txt" <<EOF
date: 13.10.2024
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr/nl
access-code: 12345678
ballot: 1
  list: ALPHA
    effective: DUPONT / Jean
    effective: MARTIN / Marie
  list: BETA
    effective: PEETERS / Jan
message: vm fr 89 Code d'acces
message: vm fr 30 Introduisez votre carte
message: vm fr 52 Choisissez votre langue
message: vm fr 65 Confirmez votre langue
message: vm fr 54 Choisissez une liste
message: vm fr 48 Retour aux listes
message: vm fr 50 Valider
EOF
code=1234567896
"$bin/mkelection" "$dir/election.txt" "$dir/diskettes" >/dev/null

# A PC of the family: its directory, c:\PcType.dat and the settings of its devices.
station() { # PROGRAM FAMILY
  local pc=$dir/$1
  mkdir -p "$pc/c" "$pc/state" "$pc/readers/vm1/slot"
  cp -r "$dir/diskettes/1" "$pc/a"
  case "$1/$2" in
    votemachine/tessario) type=5 settings="MACHINE_COM2=tessario:vm1 MACHINE_ALARM=tessario" ;;
    votemachine/orvan) type=1 settings="MACHINE_ORVAN=terminal MACHINE_LINK=orvan:vm1 MACHINE_BIOS=terminal1" ;;
    ballotbox/tessario) type=7 settings="MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator" ;;
  esac
  "$bin/mkelection" --pctype "$type" "$pc/c/PcType.dat"
}

# Starts the program in a window, with the eyes' script; its window id in $win.
start() { # PROGRAM SCRIPT
  local pc=$dir/$1 from
  printf '%s\n' "$2" >"$pc/eyes"
  rm -f "$pc"/state/*
  from=$pc/a
  if [ "$1" = ballotbox ]; then from=$pc; fi
  # shellcheck disable=SC2086
  (cd "$from" && exec env STATION_DIR="$pc" DRIVE_A="$pc/a" MACHINE_CLOCK=real SCREEN_WINDOW=1 \
    MACHINE_KEYBOARD=attached MACHINE_PANEL=off DOS_SYNC=0 MACHINE_SCRIPT="$pc/eyes" \
    SCREEN_POSITION=40,30 $settings "$bin/$1" </dev/null >"$dir/program.out" 2>"$dir/program.err") &
  program=$!
  win=
  for _ in $(seq 300); do
    win=$(xdotool search --pid "$program" --onlyvisible 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    kill -0 "$program" 2>/dev/null || fail "$1 ended before it opened its window"
    sleep 0.1
  done
  [ -n "$win" ] || fail "$1 opened no window"
  # The title names the program and its PC; the window stands where SCREEN_POSITION puts it.
  # (The window may show before its title has reached the display.)
  local name position
  for _ in $(seq 100); do
    name=$(xdotool getwindowname "$win" 2>/dev/null) || true
    case "$name" in "$1 ($1)"*) break ;; esac
    sleep 0.1
  done
  case "$name" in "$1 ($1)"*) ;; *) fail "the window is titled \"$name\", not after $1 and its PC" ;; esac
  position=$(xdotool getwindowgeometry "$win" | sed -n 's/^ *Position: \([0-9]*,[0-9]*\).*/\1/p')
  [ "$position" = 40,30 ] || fail "the window stands at $position, not at 40,30"
}

# The program must end within 5 seconds with exit code 0, the PC switched off.
switched_off() { # PROGRAM WHAT
  local rc=
  for _ in $(seq 50); do
    if ! kill -0 "$program" 2>/dev/null; then
      rc=0
      wait "$program" || rc=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$rc" ] || fail "$1 still runs 5 s after $2"
  [ "$rc" = 0 ] || fail "$1 ended with $rc after $2, not 0"
  program=
  echo "$1: $2: switched off"
}

# Waits until the eyes saw the state (its snapshot is there).
seen() { # PROGRAM STATE [SECONDS]
  local file=$dir/$1/state/$2.png
  for _ in $(seq $((${3:-30} * 10))); do
    [ -e "$file" ] && return
    kill -0 "$program" 2>/dev/null || fail "$1 ended before the screen showed $2"
    sleep 0.1
  done
  fail "the screen never showed $2 (a press not taken?)"
}

# The hand on the window at X, Y: it comes from beside the spot, as a hand moves (a window
# that opens under a pointer that never moves would not know where it is).
point() {
  xdotool mousemove --window "$win" $(($1 + 3)) $(($2 + 3)) mousemove --window "$win" "$1" "$2"
}
# A person's press on the window at X, Y, held 120 ms.
press() {
  point "$1" "$2"
  xdotool mousedown 1 sleep 0.12 mouseup 1
}

# The keypad's keys: columns at x 242, 317 and 392, rows 75 apart from y 152; 0 below 7.
key() {
  local d=$1 i
  i=$((d == 0 ? 9 : d - 1))
  press $((242 + 75 * (i % 3))) $((152 + 75 * (i / 3)))
}

eye() { printf 'until screen %s within 60000\nsnapshot state/%s.png\n' "$1" "$2"; }

vote() {
  local family=$1 format=
  station votemachine "$family"
  if [ "$family" = tessario ]; then format=tessario; fi
  "$boxcard" prepare "$dir/diskettes/1/URNE.TBL" "$code" N "$dir/voter1" $format
  local eyes stars=
  eyes=$(eye "Code d'acces" keypad)
  for i in $(seq 9); do
    stars="$stars*"
    eyes+=$'\n'$(eye "$stars" "digit$i")
  done
  eyes+=$'\n'$(eye "Introduisez votre carte" waiting)
  eyes+=$'\n'$(eye "Choisissez votre langue" language)
  eyes+=$'\n'$(eye "Confirmez votre langue" confirmation)
  eyes+=$'\n'$(eye "Choisissez une liste" lists)
  eyes+=$'\n'$(eye "DUPONT" candidates)
  eyes+=$'\n'$(eye "Valider" marked)
  start votemachine "$eyes"
  seen votemachine keypad 60
  for i in $(seq 10); do
    key "${code:$((i - 1)):1}"
    if [ "$i" -lt 10 ]; then seen votemachine "digit$i"; fi
  done
  seen votemachine waiting 60
  mv "$dir/voter1" "$dir/votemachine/readers/vm1/slot/"
  seen votemachine language
  press 195 245 # French
  seen votemachine confirmation
  press 195 245 # yes
  seen votemachine lists
  press 108 90 # ALPHA
  seen votemachine candidates
  press 390 45 # DUPONT (the right half of its box)
  seen votemachine marked
  press 160 465 # validate
  local slot=$dir/votemachine/readers/vm1/slot
  for _ in $(seq 600); do
    [ -e "$slot/voter1" ] && break
    kill -0 "$program" 2>/dev/null || fail "the voting machine ended before giving the card back"
    sleep 0.1
  done
  [ -e "$slot/voter1" ] || fail "the card never came back to the reader's mouth"
  mv "$slot/voter1" "$dir/voted"
  kill -TERM "$program"
  switched_off votemachine "SIGTERM after the vote"
  # The urn reads the vote the voter made: list 1, its first candidate.
  local kept expected
  kept=$("$boxcard" accept "$dir/diskettes/1/URNE.TBL" "$code" "$dir/voted" $format) ||
    fail "the urn refuses the voted card: $kept"
  "$bin/mkelection" --card "$dir/election.txt" "$dir/expected" N "1:1"
  expected=$(head -n 1 "$dir/expected")
  [ "${kept:4}" = "${expected:10}" ] || fail "the card holds ${kept:4}, not the vote ${expected:10}"
  echo "$family: the card holds the vote made with held presses: ${kept:4}"
}

# Ends the program the way asked while it waits (idle) or while a press is held (held): it
# must end within 5 seconds with exit code 0.
off_once() { # PROGRAM STATE WAY
  local eyes
  if [ "$1" = votemachine ]; then
    eyes=$(eye "Code d'acces" idle)$'\n'$(eye "*" held)
  else
    eyes=$(eye "FRANCAIS" idle)
  fi
  start "$1" "$eyes"
  seen "$1" idle 60
  if [ "$2" = held ]; then
    point 242 152
    xdotool mousedown 1
    # On the keypad the press is taken while it is still held.
    if [ "$1" = votemachine ]; then seen "$1" held; fi
  fi
  case "$3" in
    close) "$wmclose" "$win" ;;
    int) kill -INT "$program" ;;
    term) kill -TERM "$program" ;;
  esac
  switched_off "$1" "$3 while $2"
  if [ "$2" = held ]; then xdotool mouseup 1; fi
}

off() {
  station "$1" tessario
  for state in idle held; do
    for way in close int term; do
      off_once "$1" "$state" "$way"
    done
  done
}

# Job control: the program is a job of its own, whose signals are not ignored as a background
# command's are.
set -m
case "$mode" in
  vote) vote "$what" ;;
  off) off "$what" ;;
  *) fail "mode vote or off" ;;
esac
