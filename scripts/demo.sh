#!/usr/bin/env bash
# Builds every program and runs a whole polling day on the shipped sample election, unattended:
# mkelection writes the election diskettes, hwdetect runs on each station PC, the ballot box
# opens with the access code, each voter's card is prepared at the validator, voted at the
# voting machine with the pen and cast into the urn, the box is closed and writes its result
# diskettes, and dirmac and tableopen check and decipher each of them. The tally found is
# printed beside the one expected from the voters' choices; the exit code is 0 when they agree.
#
#   bash scripts/demo.sh [--family tessario|orvan] [--voters N] [other stationrun options]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Every program the README uses: the station's, the tools and the runner.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DURNE_TESTS=OFF -DURNE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"

echo "A polling day on samples/election.txt: the ballot box and a voting machine, each a"
echo "process on its own emulated PC, on one virtual clock."
exec build/bin/stationrun --election samples/election.txt --voters 25 "$@"
