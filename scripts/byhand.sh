#!/usr/bin/env bash
# A polling station for a person: the ballot box and a voting machine, each in a window, in
# real time, on the sample election. Cards move between the readers with the `card` command.
#
#   bash scripts/byhand.sh setup [--family tessario|orvan]   the diskettes and both PCs
#   bash scripts/byhand.sh box                                the ballot box, in a window
#   bash scripts/byhand.sh vm                                 the voting machine, in a window
#   bash scripts/byhand.sh card FROM TO                       moves the card in FROM's mouth
#                                                             into TO's slot
#   bash scripts/byhand.sh diskette N                         result diskette N into the
#                                                             box's drive A:
#   bash scripts/byhand.sh count                              checks and deciphers every
#                                                             result diskette, prints the tally
#
# Readers: validator and urn (the ballot box), vm1 (the voting machine); FROM "new" is a blank
# card, TO "out" takes the card away. The box's drive A: is box/a, a link to one of the
# diskettes in box/diskettes (diskette 1 at setup); `diskette N` points it at another while the
# box runs, as a person swaps diskettes when the box asks for one. The station lives in
# $STATION (default /tmp/station). The sample's access code is 1234567896. The programs are
# those of build/bin (demo.sh builds them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${BYHAND_BIN:-$root/build/bin}"
station="${STATION:-/tmp/station}"

family() { cat "$station/family" 2>/dev/null || echo tessario; }

# The emulated devices of each PC, by family.
box_settings() {
  if [ "$(family)" = orvan ]; then
    echo MACHINE_ORVAN=box MACHINE_LINK=orvan:urn MACHINE_COM1=orvan:validator \
      MACHINE_BIOS=1.0.1 MACHINE_FLASH=28F010 MACHINE_KEYBOARD=terminal
  else
    echo MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator MACHINE_KEYBOARD=attached
  fi
}
vm_settings() {
  if [ "$(family)" = orvan ]; then
    echo MACHINE_ORVAN=terminal MACHINE_LINK=orvan:vm1 MACHINE_BIOS=terminal1 MACHINE_KEYBOARD=none
  else
    echo MACHINE_COM2=tessario:vm1 MACHINE_ALARM=tessario MACHINE_KEYBOARD=none
  fi
}

reader_dir() {
  case "$1" in
    validator | urn) echo "$station/box/readers/$1" ;;
    vm1) echo "$station/vm1/readers/vm1" ;;
    *) echo "byhand: no reader $1 (validator, urn, vm1)" >&2; exit 2 ;;
  esac
}

case "${1:-}" in
  setup)
    fam=tessario
    [ "${2:-}" = --family ] && fam="${3:-tessario}"
    rm -rf "$station"
    mkdir -p "$station/box/c" "$station/vm1/c" "$station/cards"
    echo "$fam" >"$station/family"
    cp "$root/samples/election.txt" "$station/election.txt"
    "$bin/mkelection" "$station/election.txt" "$station/box/diskettes" --keys "$station/keys"
    ln -s diskettes/1 "$station/box/a"
    cp -r "$station/box/diskettes/1" "$station/vm1/a"
    for r in validator urn vm1; do mkdir -p "$(reader_dir $r)/slot"; done
    # hwdetect on each PC writes its c:\PcType.dat.
    # shellcheck disable=SC2046
    env STATION_DIR="$station/box" MACHINE_CLOCK=virtual $(box_settings) "$bin/hwdetect" || true
    # shellcheck disable=SC2046
    env STATION_DIR="$station/vm1" MACHINE_CLOCK=virtual $(vm_settings) "$bin/hwdetect" || true
    echo "Station ready in $station ($fam). Start the box and the machine in two shells:"
    echo "  bash scripts/byhand.sh box      bash scripts/byhand.sh vm"
    ;;
  box)
    cd "$station/box"
    # shellcheck disable=SC2046
    exec env STATION_DIR="$station/box" DRIVE_A="$station/box/a" MACHINE_CLOCK=real \
      SCREEN_WINDOW=1 SCREEN_POSITION="${SCREEN_POSITION:-0,0}" $(box_settings) "$bin/ballotbox"
    ;;
  vm)
    cd "$station/vm1/a"
    # Its window stands to the right of the box's.
    beside=$((640 * ${SCREEN_SCALE:-1} + 16)),0
    # shellcheck disable=SC2046
    exec env STATION_DIR="$station/vm1" MACHINE_CLOCK=real SCREEN_WINDOW=1 \
      SCREEN_POSITION="${SCREEN_POSITION:-$beside}" $(vm_settings) "$bin/votemachine"
    ;;
  card)
    from="${2:?card FROM TO}"
    to="${3:?card FROM TO}"
    if [ "$from" = new ]; then
      card="$station/cards/voter-$(date +%s%N)"
      : >"$card"
    else
      # Only a card the reader gave back is taken: one still lying in the mouth as it was put
      # in (the same file, not moved since: its identity recorded below) has not been read
      # yet, so the hand waits for the reader to take it in and give it back.
      slot="$(reader_dir "$from")/slot"
      put="$station/put/$from"
      card=
      for _ in $(seq "$((${BYHAND_CARD_WAIT:-30} * 10))"); do
        card="$(find "$slot" -maxdepth 1 -type f | head -n 1)"
        [ -n "$card" ] || break
        [ "$(stat -c '%i %z' "$card")" != "$(cat "$put" 2>/dev/null)" ] && break
        [ -n "${waiting:-}" ] || echo "waiting for $from to take the card in and give it back..."
        waiting=1
        card=
        sleep 0.1
      done
      if [ -z "$card" ]; then
        if [ -n "${waiting:-}" ]; then
          echo "byhand: $from has not given back the card put into it (is its program running?)" >&2
        else
          echo "byhand: no card in the mouth of $from" >&2
        fi
        exit 1
      fi
    fi
    if [ "$to" = out ]; then
      mv "$card" "$station/cards/"
    else
      mv "$card" "$(reader_dir "$to")/slot/"
      mkdir -p "$station/put"
      stat -c '%i %z' "$(reader_dir "$to")/slot/$(basename "$card")" >"$station/put/$to"
    fi
    echo "card $(basename "$card"): $from -> $to"
    ;;
  diskette)
    n="${2:?diskette N}"
    [ -d "$station/box/diskettes/$n" ] ||
      { echo "byhand: no diskette $n in $station/box/diskettes" >&2; exit 2; }
    # A new link renamed over the old one: the box never finds drive A: without a diskette.
    ln -sfn "diskettes/$n" "$station/box/a.new"
    mv -T "$station/box/a.new" "$station/box/a"
    echo "diskette $n in drive A: of the ballot box"
    ;;
  count)
    # The counting station: each result diskette's be.3 verified by dirmac over the result
    # table, the table deciphered by tableopen. The tools exit with 0 either way and tell a
    # failure by the LOG.ERR they leave in their output directory.
    key() { sed -n "s/^$1: //p" "$station/keys"; }
    # The line a tool left in its log (or, when it could not log, what it printed).
    why() { cat "$@" 2>/dev/null | tr '\r\n' '  ' | sed 's/^dirmac/dirmac: /; s/ *$//'; }
    failed=0
    tally=""
    for disk in "$station/box/diskettes"/*/; do
      n="$(basename "$disk")"
      work="$station/count/$n"
      rm -rf "$work"
      mkdir -p "$work/check" "$work/key" "$work/opened"
      # Names on a diskette are matched without regard to case, as DOS does.
      for f in "$disk"*; do
        case "$(basename "$f" | tr '[:lower:]' '[:upper:]')" in
          TABLE.URN) cp "$f" "$work/check/TABLE.URN" ;;
          BE.3) cp "$f" "$work/check/BE.3" ;;
          FLOPPY.BE) cp "$f" "$work/key/FLOPPY.BE" ;;
        esac
      done
      if [ ! -f "$work/check/TABLE.URN" ]; then
        echo "Result diskette $n: no result table on it"
        failed=1
        continue
      fi
      mac=0 open=0
      DOS_SYNC=0 "$bin/dirmac" r 3 "$(key access-code)" "$work/check" "$work/check" "$work/key" \
        >"$work/dirmac.out" 2>&1 || mac=$?
      DOS_SYNC=0 "$bin/tableopen" "$work/check" "$work/opened" "$(key mac-key)" "$(key data-key)" \
        >"$work/tableopen.out" 2>&1 || open=$?
      if [ -f "$work/check/LOG.ERR" ] || [ "$mac" != 0 ]; then
        echo "Result diskette $n: dirmac REFUSES be.3 ($(why "$work/check/LOG.ERR" "$work/dirmac.out"))"
        failed=1
      elif [ -f "$work/opened/LOG.ERR" ] || [ "$open" != 0 ]; then
        echo "Result diskette $n: tableopen REFUSES TABLE.URN" \
          "($(why "$work/opened/LOG.ERR" "$work/tableopen.out"))"
        failed=1
      elif ! "$bin/mkelection" --tally "$station/election.txt" "$work/opened/TABLE.URN" \
        >"$work/tally.txt" 2>"$work/tally.err"; then
        echo "Result diskette $n: its result table cannot be read ($(why "$work/tally.err"))"
        failed=1
      else
        echo "Result diskette $n: dirmac verifies be.3, tableopen deciphers TABLE.URN"
        if [ -z "$tally" ]; then
          tally="$work/tally.txt"
        elif ! cmp -s "$tally" "$work/tally.txt"; then
          echo "  its tally DIFFERS from that of result diskette $(basename "$(dirname "$tally")")"
          failed=1
        fi
      fi
    done
    [ -n "$tally" ] && cat "$tally"
    exit "$failed"
    ;;
  *)
    sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
