#!/usr/bin/env bash
# Builds the programs and runs the demonstration on the built-in sample: a file enciphered and
# deciphered again with aesfile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DURNE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target aesfile

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/sample.txt "$work/sample.txt"
key=000102030405060708090A0B0C0D0E0F
iv=0F0E0D0C0B0A09080706050403020100
echo "Enciphering $(wc -c <"$work/sample.txt") bytes with aesfile (AES-128-CBC)..."
build/bin/aesfile c "$work/sample.txt" "$key" "$iv"
echo "  wrote sample.bin, $(wc -c <"$work/sample.bin") bytes"
build/bin/aesfile d "$work/sample.bin" "$key" "$iv"
echo "Deciphered sample.bin to sample.zip, $(wc -c <"$work/sample.zip") bytes"
if cmp -s "$work/sample.txt" "$work/sample.zip" && [ ! -e "$work/log.err" ]; then
  echo "Round trip OK: sample.zip equals sample.txt, no log.err left."
else
  echo "Round trip FAILED" >&2
  exit 1
fi
