#!/usr/bin/env bash
# The macOS x86_64 slice run natively through our loader against the Linux
# build with the same mathematics (tests/via_double), in alternating rounds
# on one processor, 20 s of music each, net of a plain gain. Prints each
# round's nanoseconds per stereo frame and the ratio of the medians.
#   bench/macos.sh [BUILD] [FAT_FILE] [ROUNDS] [CPU]
# BUILD: a native build configured with -DDRAVEL_BENCH=ON -DDRAVEL_TESTS=ON and
# -DDRAVEL_MACOS_PLUGIN (default build); FAT_FILE default build-macos/dravel~.d_fat.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
fat=${2:-build-macos/dravel~.d_fat}
rounds=${3:-9}
cpu=${4:-3}
cmake --build "$build" --target bench_macos_slice dravel_pd_via_double >/dev/null
prog="$build/bench/bench_macos_slice"
linux="$build/tests/via_double/dravel~.pd_linux"
l=() m=()
for ((i = 0; i < rounds; i++)); do
    l+=("$(taskset -c "$cpu" "$prog" "$linux" 20)")
    m+=("$(taskset -c "$cpu" "$prog" "$fat" 20)")
    echo "round $((i + 1)): Linux ${l[-1]} ns/frame, macOS x86_64 slice ${m[-1]} ns/frame"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ml=$(median "${l[@]}") mm=$(median "${m[@]}")
echo "median: Linux $ml, macOS x86_64 slice $mm ns/frame; ratio $(awk -v a="$mm" -v b="$ml" 'BEGIN { printf "%.3f", a / b }')"
