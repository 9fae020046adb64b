#!/usr/bin/env bash
# The Windows engine against the Linux one, in the same harness (engine_run: the
# engine in blocks of 64 over a 60 s, 48 kHz stereo signal, the fastest of ten
# passes in one process, net of a plain gain run the same way): the x86-64 build
# under wine64, the 32-bit one under wine, the Linux build natively, round after
# round on one processor (DRAVEL_BENCH_CPU, by default the last), on music, the
# same music 34 dB lower (below the threshold) and silence. Wine runs the code
# natively; only the calls into its DLLs are wine's. Prints a Markdown section,
# never fails on a figure.
#   bench/windows.sh [ROUNDS] [SOURCE]   (default 5 rounds, this tree)
# SOURCE is another source tree (say, an earlier commit's `git archive`) to
# measure in the same way; its build trees go inside it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
dravel_need_packages cmake make g++ g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64

rounds=${1:-5}
src=$(cd "${2:-.}" && pwd)
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
configure() {  # configure BUILD [TOOLCHAIN]
    cmake -S "$src" -B "$src/$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_BENCH=ON \
        ${2:+-DCMAKE_TOOLCHAIN_FILE="$src/cmake/$2.cmake"} >/dev/null
}
configure build-bench-linux
configure build-bench-win64 mingw-x86_64
configure build-bench-win32 mingw-i686
cmake --build "$src/build-bench-linux" -j"$jobs" --target engine_run make_signal >/dev/null
for w in win64 win32; do cmake --build "$src/build-bench-$w" -j"$jobs" --target engine_run >/dev/null; done

work="$src/build-bench-linux/windows"
rm -rf "$work"
mkdir -p "$work"
for signal in music quiet silence; do "$src/build-bench-linux/bench/make_signal" $signal 60 "$work/$signal.wav"; done

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
cpu=${DRAVEL_BENCH_CPU:-$(($(nproc) - 1))}
# engine_run for one build: linux, win64 (wine64) or win32 (wine); a WAV file
# named by its signal
run() {
    local build=$1 signal=$2 wav=$work/$2.wav
    shift 2
    case $build in
        linux) taskset -c "$cpu" "$src/build-bench-linux/bench/engine_run" ${signal:+"$wav"} "$@" ;;
        win64) taskset -c "$cpu" "$wine64" "$src/build-bench-win64/bench/engine_run.exe" \
            ${signal:+"$(winepath -w "$wav")"} "$@" ;;
        win32) taskset -c "$cpu" wine "$src/build-bench-win32/bench/engine_run.exe" \
            ${signal:+"$(winepath -w "$wav")"} "$@" ;;
    esac
}
wineboot -i >/dev/null 2>&1 || true
builds="linux win64 win32"
math=""
for b in $builds; do
    math="$math${math:+; }$b: $(run "$b" "" math 2>/dev/null | tr -d '\r')"
done

# one line per measurement: build signal round net gross gain
for ((r = 1; r <= rounds; r++)); do
    for signal in music quiet silence; do
        for b in $builds; do
            t=$(run "$b" "$signal" 10 | tr -d '\r')
            g=$(run "$b" "$signal" 10 gain | tr -d '\r')
            echo "$b $signal $r $(awk -v t="$t" -v g="$g" 'BEGIN { printf "%.3f", t - g }') $t $g"
        done
    done
done > "$work/times.txt"

# the commit measured, where SOURCE is a repository of its own
label="source tree $src"
[ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" != "$src" ] || label=$(git -C "$src" log -1 --format=%h)
echo "## Windows under wine against Linux ($(date -u +%F), $label)"
echo
echo "ns per stereo frame; the median over $rounds rounds on processor $cpu, each the fastest"
echo "of 10 passes in one process; the ratio is the median of each round's ratio to the"
echo "Linux build's figure on the same signal in that round. Net of a plain gain run the same"
echo "way, then the whole time, engine and floor (the floors differ between the compilers:"
echo "on silence the engine costs about what the floor does, so there only the whole time"
echo "tells much)."
# table FIELD: one row per build, a figure and its ratio per signal (4 net, 5 whole)
table() {
    echo "| build | music | ratio | quiet | ratio | silence | ratio | plain gain, music |"
    echo "|---|---|---|---|---|---|---|---|"
    awk -v builds="$builds" -v field="$1" '
        function median(list,    n, a, i, j, t) {
            n = split(list, a, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { v[$1, $2, $3] = $field; gain[$1, $2] = gain[$1, $2] " " $6; rounds[$3] = 1 }
        END {
            nb = split(builds, b, " ")
            for (i = 1; i <= nb; i++) {
                line = "| " b[i]
                split("music quiet silence", s, " ")
                for (k = 1; k <= 3; k++) {
                    vs = ""; ratios = ""
                    for (r in rounds) {
                        vs = vs " " v[b[i], s[k], r]
                        base = v["linux", s[k], r]
                        if (base > 0) ratios = ratios " " v[b[i], s[k], r] / base
                    }
                    line = line sprintf(" | %.2f | %s", median(vs), ratios == "" ? "-" : sprintf("%.2f", median(ratios)))
                }
                printf "%s | %.2f |\n", line, median(gain[b[i], "music"])
            }
        }' "$work/times.txt"
}
echo
echo "Net of the plain gain:"
echo
table 4
echo
echo "The whole time:"
echo
table 5
echo
echo "Mathematics chosen: $math."
