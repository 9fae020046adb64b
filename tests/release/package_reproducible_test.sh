#!/usr/bin/env bash
# The deken package is reproducible: scripts/package run from two build folders,
# the second with another umask and another local time zone, gives the same bytes.
#   tests/release/package_reproducible_test.sh FIRST_DIR SECOND_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
first=$1
second=$2
a=$(scripts/package "$first" | tail -1)
b=$(umask 027 && TZ=America/New_York scripts/package "$second" | tail -1)
[ "$(basename "$a")" = "$(basename "$b")" ] || { echo "FAILED: names differ: $a $b"; exit 1; }
if ! cmp -s "$a" "$b"; then
    echo "FAILED: two builds of one source give different packages"
    sha256sum "$a" "$b"
    unzip -Zv "$a" > "$first/dist/listing.txt"
    unzip -Zv "$b" > "$second/dist/listing.txt"
    diff "$first/dist/listing.txt" "$second/dist/listing.txt" | head -40
    exit 1
fi
[ "$(cat "$a.sha256")" = "$(cat "$b.sha256")" ] || { echo "FAILED: .sha256 files differ"; exit 1; }
echo "ok: reproducible package, sha256 $(cat "$a.sha256")"
