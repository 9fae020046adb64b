#!/usr/bin/env bash
# The macOS arm64 slice against the Linux arm64 build with the same mathematics
# (bench's dravel_pd_via_double), without ARM hardware: guest instructions per
# stereo frame under qemu-user, counted by bench/insn_count.c, of the object in
# the test host's block loop (bench_macos_slice, 20 s of music at 48 kHz, blocks
# of 64) net of a plain gain in the same loop; the slice through tests/macho's
# loader and its variadic conversion. Prints both counts and their ratio.
#   bench/macos-arm-counts.sh [FAT_FILE]   (default build-macos/dravel~.d_fat)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
dravel_need_packages cmake make g++ gcc g++-aarch64-linux-gnu qemu-user dpkg-dev googletest
# shellcheck source=scripts/private_apt.sh
. scripts/private_apt.sh
# shellcheck source=bench/insn_count.sh
. bench/insn_count.sh
fat=$(cd "$(dirname "${1:-build-macos/dravel~.d_fat}")" && pwd)/$(basename "${1:-build-macos/dravel~.d_fat}")
[ -f "$fat" ] || { echo "no $fat: scripts/macos-build build-macos" >&2; exit 1; }
b="build-bench-arm"
mkdir -p "$b"
b=$(cd "$b" && pwd)
dravel_insn_count_plugin "$b"
build=$b/macos-arm64
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_TESTS=ON -DDRAVEL_BENCH=ON -DDRAVEL_MACOS_PLUGIN="$fat" >/dev/null
cmake --build "$build" -j"${DRAVEL_JOBS:-$(nproc)}" --target bench_macos_slice dravel_pd_via_double >/dev/null
seconds=20
frames=$((seconds * 48000))
count() {  # plug-in, loop: the guest instructions of the whole run
    local out=$b/macos-count.txt
    rm -f "$out"  # a failed run leaves no count behind (set -e does not reach into $(...))
    qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$b/libinsn_count.so,out=$out" \
        "$build/bench/bench_macos_slice" "$1" "$seconds" "$2" || exit 1
    cat "$out"
}
per_frame() {  # plug-in: instructions per frame, net of the gain
    local object gain
    object=$(count "$1" object)
    gain=$(count "$1" gain)
    awk -v o="$object" -v g="$gain" -v n="$frames" 'BEGIN { printf "%.1f", (o - g) / n }'
}
linux=$(per_frame "$build/bench/via_double/dravel~.l_arm64")
macos=$(per_frame "$fat")
echo "guest instructions per stereo frame, net of a plain gain ($seconds s of music, 48 kHz, blocks of 64):"
echo "  Linux arm64 build, the same mathematics: $linux"
echo "  macOS arm64 slice through our loader:    $macos"
echo "  ratio: $(awk -v a="$macos" -v b="$linux" 'BEGIN { printf "%.3f", a / b }')"
