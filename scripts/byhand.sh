#!/usr/bin/env bash
# A polling station for a person: the ballot box and a voting machine, each in a window, in
# real time, on the sample election. Cards move between the readers with the `card` command.
#
#   bash scripts/byhand.sh setup [--family tessario|orvan]   the diskettes and both PCs
#   bash scripts/byhand.sh box                                the ballot box, in a window
#   bash scripts/byhand.sh vm                                 the voting machine, in a window
#   bash scripts/byhand.sh card FROM TO                       moves the card in FROM's mouth
#                                                             into TO's slot
#
# Readers: validator and urn (the ballot box), vm1 (the voting machine); FROM "new" is a blank
# card, TO "out" takes the card away. The station lives in $STATION (default /tmp/station).
# The sample's access code is 1234567896. The programs are those of build/bin (demo.sh builds
# them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
station="${STATION:-/tmp/station}"

family() { cat "$station/family" 2>/dev/null || echo tessario; }

# The emulated devices of each PC, by family.
box_settings() {
  if [ "$(family)" = orvan ]; then
    echo MACHINE_ORVAN=box MACHINE_LINK=orvan:urn MACHINE_COM1=orvan:validator \
      MACHINE_BIOS=1.0.1 MACHINE_FLASH=28F010 MACHINE_KEYBOARD=attached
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
    "$bin/mkelection" "$root/samples/election.txt" "$station/box/diskettes" --keys "$station/keys"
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
    exec env STATION_DIR="$station/box" DRIVE_A="$station/box/diskettes/1" MACHINE_CLOCK=real \
      SCREEN_WINDOW=1 $(box_settings) "$bin/ballotbox"
    ;;
  vm)
    cd "$station/vm1/a"
    # shellcheck disable=SC2046
    exec env STATION_DIR="$station/vm1" MACHINE_CLOCK=real SCREEN_WINDOW=1 $(vm_settings) \
      "$bin/votemachine"
    ;;
  card)
    from="${2:?card FROM TO}"
    to="${3:?card FROM TO}"
    if [ "$from" = new ]; then
      card="$station/cards/voter-$(date +%s%N)"
      : >"$card"
    else
      card="$(find "$(reader_dir "$from")/slot" -maxdepth 1 -type f | head -n 1)"
      [ -n "$card" ] || { echo "byhand: no card in the mouth of $from" >&2; exit 1; }
    fi
    if [ "$to" = out ]; then
      mv "$card" "$station/cards/"
    else
      mv "$card" "$(reader_dir "$to")/slot/"
    fi
    echo "card $(basename "$card"): $from -> $to"
    ;;
  *)
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
