#!/usr/bin/env bash
# dravel~ against SWH SC4 on arm64 and armhf, measured without ARM hardware:
#   - guest instructions per stereo frame under qemu-user, counted by our own TCG
#     plug-in (bench/insn_count.c): our engine (engine_run, blocks of 64) net of
#     a plain gain in the same block loop; SC4 from Debian 12's swh-plugins
#     through ladspa-sdk's applyplugin for the same architecture, ten in a
#     chain, net of ten amp_stereo; on bench/peers.sh's 60 s, 48 kHz music-like
#     signal, the same music 34 dB lower (below the threshold), and silence;
#     armhf on qemu's default processor (NEON) and on its Cortex-R5F (VFPv3-D16,
#     no NEON); the same count for x86-64 (qemu-x86_64), where peers.sh also
#     times them;
#   - llvm-mca's cycles per sample for the engine's per-chunk inner loops, taken
#     from the compiler's assembly of the cross-built engine: Cortex-A53 (Pi 3)
#     and Cortex-A72 (Pi 4) from Debian 12's LLVM 14, and for the Pi 5's
#     Cortex-A76 LLVM 19's Neoverse N1 (the A76's sibling core; LLVM 14 models
#     the A76 with its Cortex-A57 model) from Debian 13, unpacked and run through
#     its own loader. For armhf (AArch32) LLVM has the A72 (its A57 model) only;
#     nothing models the Pi 2's Cortex-A7.
# Everything lands in build-bench-arm/: the qemu plug-in header from Debian's
# qemu source package (apt with a private state, scripts/private_apt.sh), the
# ARM systems (scripts/sysroot), the builds. Prints a report and writes it into
# bench/RESULTS.md in place of its own section. Run on demand; it takes minutes.
#   bench/arm-counts.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# qemu-user is the dynamic build, the one that loads TCG plug-ins; it installs
# beside qemu-user-static, which the tests use.
dravel_need_packages cmake make g++ gcc libgtest-dev libbenchmark-dev g++-aarch64-linux-gnu \
    g++-arm-linux-gnueabihf qemu-user llvm dpkg-dev swh-plugins ladspa-sdk
# shellcheck source=scripts/private_apt.sh
. scripts/private_apt.sh

started=$(date +%s)
b=build-bench-arm
mkdir -p "$b"
b=$(cd "$b" && pwd)

# shellcheck source=bench/insn_count.sh
. bench/insn_count.sh
dravel_insn_count_plugin "$b"

# Debian 12's arm64 and armhf systems with SC4, applyplugin and their
# libraries; our engine runs on the same libc. LLVM 19 from Debian 13.
sc4_packages="swh-plugins ladspa-sdk libc6 libstdc++6 libgcc-s1 gcc-12-base libsndfile1 libflac12 libmp3lame0
    libmpg123-0 libogg0 libopus0 libvorbis0a libvorbisenc2 libfftw3-single3 libgsm1"
# shellcheck disable=SC2086 # lists of package names
arm64_root=$(scripts/sysroot bookworm arm64 "$b/sysroot-arm64" $sc4_packages)
# shellcheck disable=SC2086
armhf_root=$(scripts/sysroot bookworm armhf "$b/sysroot-armhf" $sc4_packages)
llvm19_root=$(scripts/sysroot trixie amd64 "$b/sysroot-llvm19" llvm-19 libllvm19 libc6 libstdc++6 libgcc-s1 \
    libedit2 libffi8 libtinfo6 libxml2 libicu76 liblzma5 zlib1g libz3-4 libzstd1 libbsd0 libmd0)
mca19() {
    "$llvm19_root/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2" \
        --library-path "$llvm19_root/usr/lib/x86_64-linux-gnu:$llvm19_root/usr/lib/llvm-19/lib" \
        "$llvm19_root/usr/lib/llvm-19/bin/llvm-mca" "$@"
}

# The builds peers.sh makes (RelWithDebInfo), here for each architecture.
cmake --no-warn-unused-cli -S . -B "$b/amd64" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_TESTS=ON -DDRAVEL_BENCH=ON >/dev/null
cmake --build "$b/amd64" -j"${DRAVEL_JOBS:-$(nproc)}" --target engine_run make_signal >/dev/null
for arm in arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf; do
    cmake --no-warn-unused-cli -S . -B "$b/${arm%%:*}" -DCMAKE_TOOLCHAIN_FILE="cmake/${arm#*:}.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_BENCH=ON >/dev/null
    cmake --build "$b/${arm%%:*}" -j"${DRAVEL_JOBS:-$(nproc)}" --target engine_run >/dev/null
done

work=$b/work
mkdir -p "$work"
seconds=60
frames=$((48000 * seconds))
for signal in music quiet silence; do "$b/amd64/bench/make_signal" "$signal" $seconds "$work/$signal.wav"; done
chain=10

# Guest instructions of one run: count ARCH COMMAND...
count() {
    local arch=$1 out
    shift
    out=$work/count.txt
    rm -f "$out"
    local plugin=$b/libinsn_count.so,out=$out${count_symbols:+,symbols=$count_symbols}
    case $arch in
        arm64) qemu-aarch64 -L "$arm64_root" -plugin "$plugin" "$@" ;;
        armhf) qemu-arm -L "$armhf_root" -plugin "$plugin" "$@" ;;
        # the same armhf programs on a processor without NEON (VFPv3-D16)
        armhf-vfp) qemu-arm -cpu cortex-r5f -L "$armhf_root" -plugin "$plugin" "$@" ;;
        # qemu-user's default x86-64 processor is its "max", with AVX2
        amd64) qemu-x86_64 -plugin "$plugin" "$@" ;;
    esac >/dev/null 2>"$work/count.err" || { echo "arm-counts.sh: failed: $*" >&2; cat "$work/count.err" >&2; exit 1; }
    cat "$out"
}
run_guest() {  # ARCH COMMAND...: under qemu, not counted
    local arch=$1
    shift
    case $arch in
        arm64) qemu-aarch64 -L "$arm64_root" "$@" ;;
        armhf) qemu-arm -L "$armhf_root" "$@" ;;
        armhf-vfp) qemu-arm -cpu cortex-r5f -L "$armhf_root" "$@" ;;
        amd64) qemu-x86_64 "$@" ;;
    esac
}
count_symbols=
per_frame() { awk -v a="$1" -v b="$2" -v f=$frames -v c="$3" 'BEGIN { printf "%.1f", (a - b) / f / c }'; }

counts=$work/counts.txt  # arch signal ours sc4
: > "$counts"
symbols=$work/symbols.txt  # arch net_per_frame function
: > "$symbols"
math=$work/math.txt  # arch: variant
: > "$math"
for arch in arm64 armhf armhf-vfp amd64; do
    case $arch in
        arm64) root=$arm64_root ;;
        armhf | armhf-vfp) root=$armhf_root ;;
        amd64) root= ;;
    esac
    engine=$b/${arch%-vfp}/bench/engine_run
    echo "$arch: $(run_guest $arch "$engine" math)" >> "$math"
    ladspa=$root/usr/lib/ladspa
    amp_chain=() sc4_chain=()
    for ((k = 0; k < chain; k++)); do
        amp_chain+=("$ladspa/amp.so" amp_stereo 1)
        sc4_chain+=("$ladspa/sc4_1882.so" sc4 0 5 80 -20 4 1 0)
    done
    for signal in music quiet silence; do
        echo "$arch $signal" >&2
        in=$work/$signal.wav
        ours=$(count $arch "$engine" "$in" 1)
        gain=$(count $arch "$engine" "$in" 1 gain)
        sc4=$(count $arch "$root/usr/bin/applyplugin" "$in" "$work/out.wav" "${sc4_chain[@]}")
        amp=$(count $arch "$root/usr/bin/applyplugin" "$in" "$work/out.wav" "${amp_chain[@]}")
        echo "$arch $signal $(per_frame "$ours" "$gain" 1) $(per_frame "$sc4" "$amp" $chain)" >> "$counts"
    done
    # Where our engine's instructions go on music: per function, net of the
    # gain's run per function (the gain's own loop then counts negative).
    count_symbols=$work/symbols-ours.txt count $arch "$engine" "$work/music.wav" 1 >/dev/null
    count_symbols=$work/symbols-gain.txt count $arch "$engine" "$work/music.wav" 1 gain >/dev/null
    awk -v arch=$arch -v f=$frames '
        FNR == NR { net[$2] += $1; next }
        { net[$2] -= $1 }
        END { for (s in net) if (net[s] / f >= 0.5 || net[s] / f <= -0.5) printf "%s %.1f %s\n", arch, net[s] / f, s }' \
        "$work/symbols-ours.txt" "$work/symbols-gain.txt" | sort -k2,2gr >> "$symbols"
done

# The engine's per-chunk inner loops: name#file under engine/ holding the line#a line of the
# loop's body#samples per iteration (the quiet loop is unrolled by two; the
# element-wise loops take four samples where they are NEON ones, one where scalar).
loops="levels#element_loops.h#for (int i = from; i < to; i += L::kLanes) {  // levels#4
detector and gain side by side (music)#dravel_compute.cpp#const float over = ch.over[gain_at + j];#1
excess over the threshold (music)#element_loops.h#for (int i = from; i < to; i += L::kLanes) {  // gain computer: the excess#4
output, gain applied or unity#element_loops.h#for (int i = from; i < to; i += L::kLanes) {  // output#4
detector below the threshold, direction ahead#dravel_compute.cpp#for (int i = 0; i < n; ++i) {  // detector, below the threshold#2
silence test#element_loops.h#for (int i = from; i < to; i += L::kLanes) {  // silence test#4"
iterations=200
mca_cycles() {  # LLVM ARGS... on stdin: cycles per iteration
    local tool=$1
    shift
    if [ "$tool" = 19 ]; then mca19 -iterations=$iterations "$@" 2>/dev/null; else llvm-mca -iterations=$iterations "$@" 2>/dev/null; fi |
        awk -v n=$iterations '/^Total Cycles:/ { printf "%.2f", $3 / n }'
}
mca=$work/mca.txt  # arch|loop|code|copy|instructions|samples|a53|a72|n1 (cycles per iteration)
: > "$mca"
for arch in arm64 armhf; do
    flags=$b/$arch/engine/CMakeFiles/dravel_engine.dir/flags.make
    compiler=$(sed -n 's/^# compile CXX with //p' "$flags")
    objdump=${compiler%g++}objdump
    # arm64's element-wise loops are NEON ones inlined in compute; armhf's are
    # scalar there and NEON in a file of their own (built with -mfpu=neon)
    sources=dravel_compute.cpp
    [ $arch = armhf ] && sources="dravel_compute.cpp armhf/element_loops_neon.cpp"
    for source in $sources; do
        s=$work/$(basename "$source" .cpp)-$arch.s
        object=$b/$arch/engine/CMakeFiles/dravel_engine.dir/$source.o
        # shellcheck disable=SC2046 # the build's own flags, word by word
        "$compiler" $(sed -n 's/^CXX_INCLUDES = //p; s/^CXX_DEFINES = //p; s/^CXX_FLAGS = //p' "$flags") \
            $(sed -n "s|^# Custom options: engine/CMakeFiles/dravel_engine.dir/$source.o_OPTIONS = ||p" "$flags") -S -o "$s" "engine/$source"
        # The assembly is the built object's code: assembled, it disassembles the same.
        "$compiler" -c -o "$s.o" "$s"
        for o in "$s.o" "$object"; do
            "$objdump" -d --no-show-raw-insn "$o" | sed 1,3d > "$o.txt"
        done
        cmp -s "$s.o.txt" "$object.txt" ||
            { echo "arm-counts.sh: the assembly of engine/$source is not the $arch build's object" >&2; exit 1; }
        while IFS='#' read -r name file snippet per; do
            line=$(grep -nF -- "$snippet" "engine/$file" | head -n 1 | cut -d: -f1)
            [ -n "$line" ] || { echo "arm-counts.sh: no line \"$snippet\" in engine/$file" >&2; exit 1; }
            awk -v file="${file##*/}" -v line="$line" -f bench/asm_loops.awk "$s" > "$work/loops.txt"
            if [ ! -s "$work/loops.txt" ]; then
                # armhf's NEON file holds the element-wise loops only
                [ "$source" != dravel_compute.cpp ] && continue
                echo "arm-counts.sh: no loop holds engine/$file:$line in $source on $arch" >&2
                exit 1
            fi
            awk -v dir="$work" '/^## loop / { f = dir "/loop-" $3 ".s"; printf "" > f; next } /^## end/ { close(f); next } { print >> f }' \
                "$work/loops.txt"
            for f in "$work"/loop-*.s; do
                # a copy that loads single lanes is a vector loop's tail (at most three samples)
                grep -qE '(ld1|vld1\.32)[[:space:]]+\{[vd][0-9]+(\.s)?\[0\]\}' "$f" && continue
                copy=$(basename "$f" .s)
                copy=${copy#loop-}
                size=$(grep -c . "$f")
                samples=$per code=scalar
                if [ "$file" = element_loops.h ]; then
                    if [ $arch = arm64 ] || [ "$source" != dravel_compute.cpp ]; then code=NEON; else samples=1; fi
                fi
                if [ $arch = arm64 ]; then
                    a53=$(mca_cycles 14 -mtriple=aarch64-linux-gnu -mcpu=cortex-a53 < "$f")
                    a72=$(mca_cycles 14 -mtriple=aarch64-linux-gnu -mcpu=cortex-a72 < "$f")
                    n1=$(mca_cycles 19 -mtriple=aarch64-linux-gnu -mcpu=neoverse-n1 < "$f")
                else
                    { printf '\t.syntax unified\n\t.thumb\n\t.fpu neon\n'; cat "$f"; } > "$f.t"
                    a53=- n1=-
                    a72=$(mca_cycles 14 -mtriple=thumbv7-linux-gnueabihf -mcpu=cortex-a72 < "$f.t")
                fi
                echo "$arch|$name|$code|$copy|$size|$samples|$a53|$a72|$n1" >> "$mca"
            done
            rm -f "$work"/loop-*
        done <<< "$loops"
    done
done
took=$(($(date +%s) - started))
qemu_version=$(dpkg-query -W -f='${Version}' qemu-user)

report=$(
    echo "## ARM: instructions under qemu-user, cycles by llvm-mca"
    echo
    echo "Measured $(date -u +%Y-%m-%d) by \`bench/arm-counts.sh\` in ${took} s (there is no ARM"
    echo "hardware here). Guest instructions per stereo frame, counted by bench/insn_count.c"
    echo "under Debian's qemu-user $qemu_version: our engine (RelWithDebInfo, blocks of"
    echo "64) net of a plain gain in the same block loop; SC4 (swh-plugins $(sed -n 's/^swh-plugins //p' "$b/sysroot-arm64/packages.txt")"
    echo "of the same architecture, through applyplugin) ten in a chain, net of ten amp_stereo;"
    echo "the same 60 s, 48 kHz signals as bench/peers.sh (music; the same 34 dB lower, below the"
    echo "threshold; silence); ratio 4, threshold -20 dB, attack 5 ms, release 80 ms. ARM runs on"
    echo "Debian 12's own arm64 and armhf libc ($(sed -n 's/^libc6 //p' "$b/sysroot-arm64/packages.txt")), x86-64 on this machine's. armhf runs on"
    echo "qemu-arm's default processor, which has NEON; armhf-vfp the same programs on its Cortex-R5F"
    echo "(VFPv3-D16 without NEON, where the engine takes its scalar loops)."
    echo
    echo "| architecture | signal | dravel | sc4 | ratio |"
    echo "|---|---|---|---|---|"
    awk '{ printf "| %s | %s | %.1f | %.1f | %.2f |\n", $1, $2, $3, $4, ($4 != 0 ? $3 / $4 : 0) }' "$counts"
    echo
    echo "Vector mathematics chosen: $(paste -sd ';' "$math" | sed 's/;/; /g')."
    echo
    echo "Where our engine's instructions go on music, per function of engine_run's symbol table"
    echo "(inlined code counts in its caller), net of the plain gain's run function by function;"
    echo "\"-\" is code outside the program: glibc (on ARM its log10f and powf) and the loader:"
    echo
    echo "| architecture | function | instructions per frame |"
    echo "|---|---|---|"
    while read -r arch net name; do
        [ "$name" = - ] || name=$(echo "$name" | c++filt | sed 's/(anonymous namespace):://g; s/(.*//; s/^[^ ]* //')
        echo "| $arch | $name | $net |"
    done < "$symbols"
    echo
    echo "llvm-mca's cycles per sample (steady state over $iterations iterations) of the engine's"
    echo "per-chunk inner loops, from the compiler's assembly of engine/dravel_compute.cpp (and on"
    echo "armhf of engine/armhf/element_loops_neon.cpp, its NEON loops) with the cross build's own"
    echo "flags, which assembles to the built object's code (bench/asm_loops.awk): each innermost"
    echo "loop without a call that holds the line, one row per distinct copy where the loop is"
    echo "inlined in several places, less the one-lane tails of the NEON loops; the straight path"
    echo "from the loop's label to its back branch, with the code the compiler put out of line left"
    echo "out. \"code\": NEON, four samples an iteration, or scalar. The logarithms and powers are"
    echo "the array functions of engine/vmath and are not in these loops."
    echo "A53: Cortex-A53 (Pi 3), A72: Cortex-A72 (Pi 4), both LLVM 14 (Debian 12);"
    echo "N1: Neoverse N1 from LLVM 19 (Debian 13), standing in for the Pi 5's Cortex-A76, which"
    echo "LLVM 14 models with its Cortex-A57 model, as it does the A72. On armhf (AArch32) LLVM"
    echo "models the A72 only; nothing models the Pi 2's Cortex-A7."
    echo
    echo "| architecture | loop | code | copy | instructions | samples | A53 | A72 | N1 |"
    echo "|---|---|---|---|---|---|---|---|---|"
    awk -F'|' '
        function per(c, s) { return c == "-" ? "-" : sprintf("%.2f", c / s) }
        { printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, per($7, $6), per($8, $6), per($9, $6) }' "$mca"
)
echo "$report"
# In place of this section; a first run puts it before the exhaustive check,
# among the sections peers.sh keeps.
echo "$report" > "$work/report.md"
awk -v heading="${report%%$'\n'*}" -v report="$work/report.md" '
    BEGIN { while ((getline l < report) > 0) text = text l "\n" }
    $0 == heading { skip = 1; if (!done) { printf "%s\n", text; done = 1 }; next }
    skip && /^## / { skip = 0 }
    skip { next }
    /^## Exhaustive check of the vector mathematics/ && !done { printf "%s\n", text; done = 1 }
    { print }
    END { if (!done) printf "\n%s", text }' bench/RESULTS.md > "$work/RESULTS.md"
mv "$work/RESULTS.md" bench/RESULTS.md
