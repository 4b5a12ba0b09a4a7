#!/usr/bin/env bash
# A polling station by hand, as a person works it (README, "A polling station by hand"): the
# ballot box and a voting machine of one family in their windows under Xvfb, in real time.
# Eleven voters are voted with the mouse as the pen, each press held as long as a hand holds
# it; their cards are carried between the readers with `byhand.sh card`; the box is closed
# with its access code, result diskettes 2 to 4 are put in with `byhand.sh diskette`, and
# `byhand.sh count` must print the tally of the choices made (tally.txt beside this script).
#
#   walkthrough.sh FAMILY BIN SCREENPROBE
#
# FAMILY is tessario or orvan, BIN the programs' directory, SCREENPROBE the helper that reads
# Xvfb's frame buffer. The script waits for what the windows show (their pixels, through the
# frame buffer), for the cards in the readers' mouths and for the diskettes' files, never for
# a fixed time where a state can be waited for. The TESSARIO box takes its keys in its window;
# the ORVAN box's keypad is the terminal it was started from (its front, docs/orvan.md), here
# a pipe, and its display is the panel it prints there.
set -euo pipefail
family="${1:?FAMILY}"
bin="$(cd "${2:?BIN}" && pwd)"
probe="${3:?SCREENPROBE}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
hold="${BYHAND_HOLD:-0.12}"  # seconds a press is held
work="$(mktemp -d /tmp/byhand-walk.XXXXXX)"
export STATION="$work/station" BYHAND_BIN="$bin" DOS_SYNC=0 SDL_AUDIODRIVER=dummy
pids=()

say() { echo "[$(date +%T)] $*"; }
fail() {  # the run's directory is kept for a look
  keep=1
  say "FAILED: $*"
  if [ -n "${fb:-}" ] && [ -f "$fb" ]; then
    cp "$fb" "$work/screen.xwd"
    say "the screen is in $work/screen.xwd (an XWD picture); the programs' output:"
  fi
  tail -n 20 "$work/box.log" "$work/vm.log" 2>/dev/null || true
  exit 1
}
# Switched off at the end: the programs, then the display.
cleanup() {
  local p i
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for ((i = 0; i < 30; i++)); do
    alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  [ "${keep:-0}" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

# Waits until the command succeeds, looked at every 100 ms, at most $1 seconds.
until_true() {
  local limit="$1" what="$2"
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "$what"
    sleep 0.1
  done
}

# ---------------------------------------------------------------- the screen

# A display of our own from :71, its frame buffer in a file the probe reads.
. "$here/../support/xvfb.sh"
mkdir -p "$work/fb"
start_xvfb 71 "$work/xvfb.log" -screen 0 1300x520x24 -fbdir "$work/fb" -nocursor ||
  fail "no free X display"
pids+=("$XVFB_PID")
fb="$work/fb/Xvfb_screen0"
until_true 5 "Xvfb's frame buffer file" test -f "$fb"
say "display $DISPLAY, station $STATION"

# Where the windows are: the box at (0, 20), the machine beside it at (650, 20).
box_x=0 box_y=20 vm_x=650 vm_y=20
colour() { "$probe" "$fb" $(($1 + $3)) $(($2 + $4)); }  # colour X Y OX OY
vm_is() { [ "$(colour "$1" "$2" "$vm_x" "$vm_y")" = "$3" ]; }
box_is() { [ "$(colour "$1" "$2" "$box_x" "$box_y")" = "$3" ]; }
white=FFFFFF black=000000 grey=555555 lightgrey=AAAAAA

# A window's picture is settled when it is the same twice in a row, 300 ms apart.
picture() { "$probe" "$fb" "$1" "$2" 640 480; }
settled() {
  local a b
  a="$(picture "$1" "$2")"
  sleep 0.3
  b="$(picture "$1" "$2")"
  [ "$a" = "$b" ]
}

# The voting machine's screens, each told by a few of its pixels.
keypad() { vm_is 242 152 $white && vm_is 150 300 $black; }
white_screen() { vm_is 5 5 $white && vm_is 635 475 $white && vm_is 5 475 $white; }
language() { vm_is 60 290 $white && vm_is 40 290 $black && vm_is 5 5 $black; }
lists() { vm_is 30 90 $white && vm_is 5 5 $black && vm_is 95 5 $black && vm_is 60 290 $black; }
candidates() { vm_is 95 5 $lightgrey && vm_is 5 30 $white; }
blank_vote() { vm_is 25 290 $white && vm_is 10 290 $black; }
# A screen of that kind, other than the one shown before (its picture then), and settled.
now_shows() {
  local kind="$1" before="$2"
  [ "$(picture "$vm_x" "$vm_y")" != "$before" ] && "$kind" && settled "$vm_x" "$vm_y"
}

# The pen: the mouse pressed at a point of the machine's window, held, released; then the
# pointer leaves the windows.
press() {
  xdotool mousemove $(($1 + vm_x)) $(($2 + vm_y)) mousedown 1
  sleep "$hold"
  xdotool mouseup 1 mousemove 645 515
}
# A touch that leads to a screen of the kind given.
touch_to() {
  local kind="$1" x="$2" y="$3" before
  before="$(picture "$vm_x" "$vm_y")"
  press "$x" "$y"
  until_true 30 "the voting machine shows its $kind screen after the touch at $x, $y" \
    now_shows "$kind" "$before"
}
# A touch that marks a position: its circle turns black.
mark() {
  local x="$1" y="$2" cx="$3" cy="$4"
  press "$x" "$y"
  until_true 30 "the position touched at $x, $y is marked" vm_is "$cx" "$cy" $black
}

# ---------------------------------------------------------------- the ballot box's front

boxlog="$work/box.log"
if [ "$family" = orvan ]; then
  mkfifo "$work/front"
  # The keypad: each key typed on the box's terminal is held a moment, as a finger does.
  key() { printf '%s' "$1" >&3; sleep 0.5; }
  # What the display shows: the panel lines the box printed since `mark_display`.
  mark_display() { shown_from=$(($(stat -c %s "$boxlog") + 1)); }
  display_shows() { tail -c +"$shown_from" "$boxlog" | grep -qF -- "$1"; }
  wait_display() {
    until_true "${2:-60}" "the box's display shows \"$1\"" display_shows "$1"
  }
else
  # The PC keyboard in the box's window: a key held 100 ms.
  key() {
    local k="$1"
    case "$k" in
      O | N) k="$(tr '[:upper:]' '[:lower:]' <<<"$k")" ;;  # the box takes letters as capitals
      ' ') k=Return ;;
    esac
    xdotool windowfocus --sync "$box_window" keydown "$k"
    sleep 0.1
    xdotool keyup "$k"
    sleep 0.2
  }
  mark_display() { shown_before="$(picture "$box_x" "$box_y")"; }
  box_changed() { [ "$(picture "$box_x" "$box_y")" != "$shown_before" ] && settled "$box_x" "$box_y"; }
  wait_display() { until_true "${2:-60}" "the box's screen shows \"$1\"" box_changed; }
fi
type_keys() {
  local i
  for ((i = 0; i < ${#1}; i++)); do key "${1:i:1}"; done
}

# ---------------------------------------------------------------- the station

byhand() { bash "$root/scripts/byhand.sh" "$@"; }
byhand setup --family "$family" >/dev/null
code="$(sed -n 's/^access-code: //p' "$STATION/keys")"
readers_box="$STATION/box/readers"
readers_vm="$STATION/vm1/readers/vm1"
count_files() { find "$1" -maxdepth 1 -type f | wc -l; }
card_in() { [ "$(count_files "$1")" -gt 0 ]; }
no_card_in() { [ "$(count_files "$1")" -eq 0 ]; }
# A card in the mouth that the reader has written (a blank card holds nothing).
written_card_in() {
  local f
  for f in "$1"/*; do [ -s "$f" ] && return 0; done
  return 1
}

say "the ballot box and the voting machine start"
# Each program in the background is byhand.sh's own process, which becomes the program.
if [ "$family" = orvan ]; then
  MACHINE_PANEL=on bash "$root/scripts/byhand.sh" box <"$work/front" >"$boxlog" 2>&1 &
  box_pid="$!"
  exec 3>"$work/front"
else
  bash "$root/scripts/byhand.sh" box >"$boxlog" 2>&1 &
  box_pid="$!"
fi
pids+=("$box_pid")
bash "$root/scripts/byhand.sh" vm >"$work/vm.log" 2>&1 &
vm_pid="$!"
pids+=("$vm_pid")
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
until_true 60 "the ballot box's window" has_window "$box_pid"
until_true 60 "the voting machine's window" has_window "$vm_pid"
box_window="$(window_of "$box_pid")"
vm_window="$(window_of "$vm_pid")"
xdotool windowmove "$box_window" "$box_x" "$box_y" windowmove "$vm_window" "$vm_x" "$vm_y"

# ---------------------------------------------------------------- the president opens

say "the box: French, the access code, normal voting"
if [ "$family" = orvan ]; then
  shown_from=1  # the menu may be on the display already
  wait_display "1 -> FRANCAIS"
  mark_display
  key 1
  wait_display "CODE D'ACCES"
  mark_display
  type_keys "$code"
  wait_display "1: VOTE NORMAL" 120
  mark_display
  key 1
  wait_display "URNE EN SERVICE" 180  # a new day's flash EPROM is cleared first
else
  language_menu() { box_is 5 5 $white && box_is 2 2 $white && settled "$box_x" "$box_y"; }
  until_true 60 "the box's language menu" language_menu
  key 1
  password() { box_is 230 239 $grey; }
  until_true 60 "the box's access-code box" password
  type_keys "$code"
  mode_menu() { box_is 2 2 $black && box_is 230 239 $white && settled "$box_x" "$box_y"; }
  until_true 60 "the box's mode menu" mode_menu
  key 1
  polling() { box_is 120 200 $grey && box_is 2 300 $black && settled "$box_x" "$box_y"; }
  until_true 60 "the box's polling screen" polling
fi

say "the machine: the access code on its pen keypad"
until_true 60 "the voting machine's keypad" keypad
for ((i = 0; i < ${#code}; i++)); do
  d="${code:i:1}"
  k=$((d == 0 ? 9 : d - 1))
  press $((210 + 75 * (k % 3) + 32)) $((120 + 75 * (k / 3) + 32))
  sleep 0.2
done
waiting() { white_screen && settled "$vm_x" "$vm_y" && settled "$vm_x" "$vm_y"; }
until_true 60 "the voting machine's waiting screen" waiting

# ---------------------------------------------------------------- the voters

# Where the sample's boxes are (docs/votemachine.md, layout::ListBoxes and PlanCandidates):
# ballot 1 has 3 lists and the blank box, two rows; ballot 2 two lists and the blank box in one
# row. Ballot 1's candidates stand at x 55 (its screen field 18: two columns, the substitutes at
# x 382); ballot 2's at x 219 (one column). A candidate box is touched in its right half.
list_point() {  # BALLOT ENTRY (1-based; the blank box last) -> x y
  case "$1:$2" in
    1:1) echo 108 90 ;; 1:2) echo 108 153 ;; 1:3) echo 319 90 ;; 1:4) echo 530 90 ;;
    2:1) echo 108 90 ;; 2:2) echo 319 90 ;; 2:3) echo 530 90 ;;
  esac
}
# BALLOT LIST POSITION -> the touch point and the centre of its circle.
position_points() {
  local ballot="$1" list="$2" p="$3" column=55 row
  [ "$ballot" = 2 ] && column=219
  if [ "$p" = 0 ]; then
    echo 107 15 107 15
    return
  fi
  row=$((p - 1))
  if [ "$ballot:$list:$p" = 1:1:4 ]; then  # LAMBERT, the substitute, below its heading
    column=382
    row=1
  fi
  echo $((column + 147)) $((45 + 25 * row)) $((column + 186)) $((45 + 25 * row))
}
lists_of() { [ "$1" = 1 ] && echo 3 || echo 2; }

# One ballot: "L:P,P" (list L, its positions, 0 the list head) or "blank".
vote_ballot() {
  local ballot="$1" choice="$2" next="$3" l positions p x y cx cy
  if [ "$choice" = blank ]; then
    read -r x y < <(list_point "$ballot" $(($(lists_of "$ballot") + 1)))
    touch_to blank_vote "$x" "$y"
    touch_to "$next" 170 245
    return
  fi
  l="${choice%%:*}"
  positions="${choice#*:}"
  read -r x y < <(list_point "$ballot" "$l")
  touch_to candidates "$x" "$y"
  for p in ${positions//,/ }; do
    read -r x y cx cy < <(position_points "$ballot" "$l" "$p")
    mark "$x" "$y" "$cx" "$cy"
  done
  touch_to "$next" 160 465
}

# A voter: category (N national, S foreign: only ballot 2 is offered), language (fr, nl), the
# choice in ballot 1 (none for a foreign voter) and in ballot 2.
voter=0
vote() {
  local category="$1" language="$2" first="$3" second="$4"
  voter=$((voter + 1))
  say "voter $voter: $category $language, ballot 1 $first, ballot 2 $second"
  # The staff prepare the card in the validator, with the category key for a foreign voter.
  if [ "$category" = S ]; then
    mark_display
    key "$([ "$family" = orvan ] && echo 6 || echo ' ')"
    wait_display "ELECTEUR ETRANGER"
  fi
  byhand card new validator >/dev/null
  until_true 30 "the validator draws the card in" no_card_in "$readers_box/validator/slot"
  until_true 60 "the validator gives the prepared card back" \
    written_card_in "$readers_box/validator/slot"
  byhand card validator vm1 >/dev/null
  # At the machine: the language, then each ballot offered, the card written and ejected.
  until_true 30 "the voting machine draws the card in" no_card_in "$readers_vm/slot"
  until_true 30 "the language choice" language
  if [ "$language" = fr ]; then touch_to language 195 245; else touch_to language 445 245; fi
  if [ "$category" = S ]; then
    touch_to lists 195 245
    vote_ballot 2 "$second" white_screen
  else
    touch_to lists 195 245
    vote_ballot 1 "$first" lists
    vote_ballot 2 "$second" white_screen
  fi
  until_true 60 "the voting machine gives the voted card back" card_in "$readers_vm/slot"
  local recorded
  until_true 10 "the vote-recorded screen settles" settled "$vm_x" "$vm_y"
  recorded="$(picture "$vm_x" "$vm_y")"
  byhand card vm1 urn >/dev/null
  cast_at="$(changed_at "$readers_box/urn/slot")"
  # The machine waits for the next card once its recorded screen is gone.
  until_true 30 "the voting machine's waiting screen" now_shows white_screen "$recorded"
  kept=$((kept + 1))
  # Every card of the walk-through is good: the urn keeps it (a card given back was misread).
  until_true 60 "the urn keeps card $kept or gives it back" urn_done "$kept"
  urn_keeps "$kept" || fail "the urn gave back card $kept, a good card"
}
urn_keeps() { [ "$(count_files "$readers_box/urn/box")" -ge "$1" ]; }
# When the card in a mouth was last moved (a reader moving it changes that), or nothing.
changed_at() { find "$1" -maxdepth 1 -type f -printf '%C@\n' | head -n 1; }
urn_gave_back() { local at; at="$(changed_at "$readers_box/urn/slot")"; [ -n "$at" ] && [ "$at" != "$cast_at" ]; }
urn_done() { urn_keeps "$1" || urn_gave_back; }
kept=0

vote N fr 1:1,4 1:1
vote N nl 2:0 blank
vote S fr - 2:1
vote N fr blank 1:0,2
vote N nl 3:1 2:0
vote N fr 1:2,3 1:1
vote S nl - blank
vote N fr 2:1,2 2:1
vote N nl 1:0 1:2
vote N fr 3:0 blank
vote N fr 1:4 2:1

# ---------------------------------------------------------------- the president closes

say "the box is closed with its access code; result diskette 1 is in its drive"
mark_display
key 2
wait_display "FERMER L'URNE ?"
mark_display
key O
wait_display "CODE D'ACCES"
mark_display
type_keys "$code"
# The box asks for each result diskette and writes it once a key is pressed; the diskette
# written, its enciphered vote store is the last file on it.
on_diskette() { [ -n "$(find "$STATION/box/diskettes/$1" -maxdepth 1 -iname "$2" -size +0)" ]; }
diskette_done() {
  on_diskette "$1" fe_dsk.crp && on_diskette "$1" be.3 && ! on_diskette "$1" fe_dsk
}
for n in 1 2 3 4; do
  if [ "$n" != 1 ]; then
    until_true 120 "result diskette $((n - 1)) written" diskette_done $((n - 1))
    byhand diskette "$n" >/dev/null
  fi
  wait_display "INSEREZ DISQUETTE $n" 120
  mark_display
  key 0
done
until_true 120 "result diskette 4 written" diskette_done 4
wait_display "URNE FERMEE" 120
if [ "$family" = orvan ]; then
  # The final display shows each counter in turn.
  wait_display "BELGES: 9" 60
  wait_display "ETRANGERS: 2" 60
  wait_display "TOTAL: 11 CARTES" 60
fi

# ---------------------------------------------------------------- the counting station

say "the counting station counts the result diskettes"
byhand count >"$work/count.txt" || { cat "$work/count.txt"; fail "byhand.sh count"; }
cat "$work/count.txt"
for n in 1 2 3 4; do
  grep -qx "Result diskette $n: dirmac verifies be.3, tableopen deciphers TABLE.URN" \
    "$work/count.txt" || fail "result diskette $n is not counted"
done
sed -n '/^ *votes$/,$p' "$work/count.txt" | diff -u "$here/tally.txt" - ||
  fail "the tally differs from the voters' choices (tally.txt)"
say "walk-through done"
