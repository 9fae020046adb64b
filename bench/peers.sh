#!/usr/bin/env bash
# dravel~ against its peers on one generated 60 s, 48 kHz stereo music-like
# signal, every figure in ns per stereo frame:
#   - our engine (blocks of 64), net of a plain gain run the same way, and the
#     formulas evaluated one sample at a time;
#   - the SWH SC4 compressor through applyplugin, ten in a chain, net of ten
#     plain copies (amp_stereo);
#   - sox compand, ten in a chain, net of a plain sox copy;
#   - in headless Pd, 1 and 50 instances of [dravel~], [plugin~ sc4], zexy's
#     [limiter~] as a compressor and a [*~ 1] pair: the per-instance cost is the
#     slope between the two.
# Rounds are interleaved, each figure the fastest of three runs (two in Pd; ten
# passes in one process for our engine); each is also given as a ratio to SC4
# measured in the same round. Every timed run is on one processor
# (DRAVEL_BENCH_CPU, by default the last): the machine may be shared, and on a
# virtual machine one processor can be slower than another for a whole run,
# which would otherwise tell in the comparison. Callgrind instruction counts per frame follow (a 10 s clip),
# then the object's per-block routine from bench_object. The result goes to
# stdout and to bench/RESULTS.md.
#   bench/peers.sh [ROUNDS]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
dravel_need_packages cmake make g++ libgtest-dev libbenchmark-dev puredata-core valgrind \
    swh-plugins ladspa-sdk sox pd-plugin pd-zexy

rounds=${1:-5}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_TESTS=ON -DDRAVEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target dravel_pd make_signal engine_run bench_object >/dev/null
work="$build/peers"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
plugin_dir=$(cd "$build/pd/dravel~" && pwd)
frames=$((48000 * 60))
clip_frames=$((48000 * 10))
"$build/bench/make_signal" music 60 "$work/music.wav"
"$build/bench/make_signal" music 10 "$work/clip.wav"
"$build/bench/make_signal" quiet 60 "$work/quiet.wav"
"$build/bench/make_signal" silence 60 "$work/silence.wav"
ladspa=/usr/lib/ladspa

# A patch with N instances of one kind, all fed from the signal, for 60 s.
pd_patch() {  # kind n file
    local kind=$1 n=$2 file=$3 k box
    {
        echo "#N canvas 0 0 450 300 12;"
        echo "#X obj 10 10 loadbang;"
        echo "#X obj 10 30 t b b b;"
        echo "#X msg 10 50 read -resize $work/music.wav inL inR;"
        echo "#X obj 10 70 soundfiler;"
        echo "#X msg 10 90 \\; pd dsp 1;"
        echo "#X obj 10 110 table inL;"
        echo "#X obj 10 130 table inR;"
        echo "#X obj 10 150 tabplay~ inL;"
        echo "#X obj 10 170 tabplay~ inR;"
        echo "#X obj 10 190 delay 60000;"
        echo "#X msg 10 210 \\; pd quit;"
        echo "#X connect 0 0 1 0;"
        echo "#X connect 1 2 2 0;"
        echo "#X connect 2 0 3 0;"
        echo "#X connect 1 1 4 0;"
        echo "#X connect 1 1 7 0;"
        echo "#X connect 1 1 8 0;"
        echo "#X connect 1 0 9 0;"
        echo "#X connect 9 0 10 0;"
        box=11
        for ((k = 0; k < n; k++)); do
            case $kind in
                dravel)
                    echo "#X obj 200 10 dravel~;"
                    echo "#X msg 200 30 ratio 4 \\, thresh -20 \\, att 5 \\, rel 80;"
                    echo "#X connect 7 0 $box 1;"
                    echo "#X connect 8 0 $box 2;"
                    echo "#X connect 1 1 $((box + 1)) 0;"
                    echo "#X connect $((box + 1)) 0 $box 0;"
                    box=$((box + 2)) ;;
                sc4)  # ports by number: attack, release, threshold, ratio, knee
                    echo "#X obj 200 10 plugin~ sc4;"
                    echo "#X msg 200 30 control #2 5 \\, control #3 80 \\, control #4 -20 \\, control #5 4 \\, control #6 1;"
                    echo "#X connect 7 0 $box 1;"
                    echo "#X connect 8 0 $box 2;"
                    echo "#X connect 1 1 $((box + 1)) 0;"
                    echo "#X connect $((box + 1)) 0 $box 0;"
                    box=$((box + 2)) ;;
                limiter)  # compressor mode: limit, threshold (Pd dB, 100 = 0 dBFS), ratio 1:4
                    echo "#X obj 200 10 limiter~ 1 1;"
                    echo "#X msg 200 30 mode 2 \\, compress 96 80 0.25;"
                    echo "#X connect 7 0 $box 0;"
                    echo "#X connect 8 0 $box 1;"
                    echo "#X connect 1 1 $((box + 1)) 0;"
                    echo "#X connect $((box + 1)) 0 $box 0;"
                    box=$((box + 2)) ;;
                mul)
                    echo "#X obj 200 10 *~ 1;"
                    echo "#X obj 260 10 *~ 1;"
                    echo "#X connect 7 0 $box 0;"
                    echo "#X connect 8 0 $((box + 1)) 0;"
                    box=$((box + 2)) ;;
            esac
        done
    } > "$file"
}

for kind in dravel sc4 limiter mul; do
    for n in 1 50; do pd_patch $kind $n "$work/$kind-$n.pd"; done
done

. bench/timing.sh  # pin, timed_best
timed() { timed_best 3 pin "$@"; }
run_pd() { pin pd -nrt -nosound -nogui -noprefs -stderr -batch -r 48000 -path "$plugin_dir" -lib zexy -open "$1"; }

# Check once that every patch runs cleanly.
for f in "$work"/*.pd; do
    if run_pd "$f" 2>&1 | grep -E "error|couldn't create|failed" >&2; then
        echo "peers.sh: $f does not run cleanly" >&2
        exit 1
    fi
done

# SC4 and compand run ten times over in one process, so that their work, not the
# program's start and its file reading, is what the difference measures.
chain=10
amp_chain="" sc4_chain="" compand_chain=""
for ((k = 0; k < chain; k++)); do
    amp_chain="$amp_chain $ladspa/amp.so amp_stereo 1"
    sc4_chain="$sc4_chain $ladspa/sc4_1882.so sc4 0 5 80 -20 4 1 0"
    compand_chain="$compand_chain compand 0.005,0.08 -20,-20,0,-15"
done

samples="$work/samples.txt"  # round name ns_per_frame
: > "$samples"
# Memory layouts: address randomisation off and the environment padded, which
# moves the stack against the heap's buffers.
pads="0 256 512 1024 1536 2048 2560 3072 3584"
layouts="$work/layouts.txt"  # round signal pad net_ns_per_frame engine_ns gain_ns
: > "$layouts"
at_layout() {  # pad command...
    local pad=$1
    shift
    env PAD="$(head -c "$pad" /dev/zero | tr '\0' x)" setarch "$(uname -m)" -R taskset -c "$bench_cpu" "$@"
}
passes=10
for ((r = 1; r <= rounds; r++)); do
    echo "round $r of $rounds" >&2
    # our engine at every memory layout, net of a plain gain at the same layout:
    # the figure is the slowest layout's
    for signal in music quiet silence; do
        name=dravel; [ $signal = music ] || name=dravel-$signal
        slowest=
        for pad in $pads; do
            t=$(at_layout "$pad" "$build/bench/engine_run" "$work/$signal.wav" $passes)
            g=$(at_layout "$pad" "$build/bench/engine_run" "$work/$signal.wav" $passes gain)
            net=$(awk -v a="$t" -v b="$g" 'BEGIN { printf "%.3f", a - b }')
            echo "$r $signal $pad $net $t $g" >> "$layouts"
            slowest=$(awk -v a="$slowest" -v b="$net" 'BEGIN { print (a == "" || b > a) ? b : a }')
        done
        echo "$r $name $slowest" >> "$samples"
    done
    t=$(pin "$build/bench/engine_run" "$work/music.wav" 3 straightforward)
    g=$(pin "$build/bench/engine_run" "$work/music.wav" $passes gain)
    echo "$r straightforward $(awk -v a="$t" -v b="$g" 'BEGIN { printf "%.3f", a - b }')" >> "$samples"
    copy=$(timed applyplugin "$work/music.wav" "$work/out.wav" $amp_chain)
    sc4=$(timed applyplugin "$work/music.wav" "$work/out.wav" $sc4_chain)
    echo "$r sc4 $(awk -v a="$sc4" -v b="$copy" -v f=$frames -v c=$chain 'BEGIN { printf "%.3f", (a - b) / f / c }')" >> "$samples"
    copy=$(timed sox "$work/music.wav" "$work/out.wav")
    compand=$(timed sox "$work/music.wav" "$work/out.wav" $compand_chain)
    echo "$r sox-compand $(awk -v a="$compand" -v b="$copy" -v f=$frames -v c=$chain 'BEGIN { printf "%.3f", (a - b) / f / c }')" >> "$samples"
    for kind in dravel sc4 limiter mul; do
        one=$(timed_best 2 run_pd "$work/$kind-1.pd")
        fifty=$(timed_best 2 run_pd "$work/$kind-50.pd")
        echo "$r pd-$kind $(awk -v a="$fifty" -v b="$one" -v f=$frames 'BEGIN { printf "%.3f", (a - b) / 49 / f }')" >> "$samples"
    done
done

# Instructions per frame, net of the same program doing everything but the work.
instructions() {  # command...
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p' | tail -1
}
per_frame() { awk -v a="$1" -v b="$2" -v f=$clip_frames 'BEGIN { printf "%.0f", (a - b) / f }'; }
ours=$(instructions "$build/bench/engine_run" "$work/clip.wav" 1)
plain=$(instructions "$build/bench/engine_run" "$work/clip.wav" 1 straightforward)
none=$(instructions "$build/bench/engine_run" "$work/clip.wav" 0)
sc4=$(instructions applyplugin "$work/clip.wav" "$work/out.wav" $ladspa/sc4_1882.so sc4 0 5 80 -20 4 1 0)
amp=$(instructions applyplugin "$work/clip.wav" "$work/out.wav" $ladspa/amp.so amp_stereo 1)
compand=$(instructions sox "$work/clip.wav" "$work/out.wav" compand 0.005,0.08 -20,-20,0,-15)
soxcopy=$(instructions sox "$work/clip.wav" "$work/out.wav")

object=$(pin "$build/bench/bench_object" --benchmark_min_time=0.2 --benchmark_repetitions=10 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/^BM_.*_median / { n = $1; sub(/_median$/, "", n); for (i = 1; i <= NF; i++) if ($i ~ /^ns_per_frame=/) { v = $i; sub(/ns_per_frame=/, "", v); sub(/s$/, "", v); printf "| %s | %.3f |\n", n, v } }')

# The bypass against the plain copy, as a median of ratios from runs that take
# the two side by side: a disturbance then falls on one ratio, not on one state.
# Within a run the repetitions of the two come in random order: run one after
# the other, the first would pay for whatever warms up.
bypass=$(for ((k = 0; k < 9; k++)); do
    pin "$build/bench/bench_object" --benchmark_min_time=0.2 --benchmark_filter='BM_ObjectBypassed|BM_PlainCopy' \
        --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null |
        awk '/^BM_.*_median / { for (i = 1; i <= NF; i++) if ($i ~ /^ns_per_frame=/) { v = $i; sub(/ns_per_frame=/, "", v); sub(/s$/, "", v); t[$1] = v } }
             END { if (t["BM_PlainCopy_median"] > 0) printf "%.4f\n", t["BM_ObjectBypassed_median"] / t["BM_PlainCopy_median"] }'
done | sort -n | awk '{ a[NR] = $1 } END { if (NR > 0) printf "%.3f", a[int((NR + 1) / 2)]; else printf "n/a" }')

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
report=$(
    echo "# dravel~ and its peers"
    echo
    echo "Measured $(date -u +%Y-%m-%d) on $cpu ($(nproc) cores), by \`bench/peers.sh $rounds\`."
    echo "One generated 60 s, 48 kHz stereo music-like signal; every compressor at ratio 4,"
    echo "threshold -20 dB, attack 5 ms, release 80 ms where it has such controls."
    echo
    echo "## Time, ns per stereo frame ($rounds rounds, interleaved, on processor $bench_cpu)"
    echo
    echo "| what | median | min | max | median ratio to SC4 in the same round |"
    echo "|---|---|---|---|---|"
    awk '
        { v[$2, $1] = $3; names[$2] = 1; if ($1 > n) n = $1 }
        function sortv(a, m,   i, j, t) { for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
        END {
            split("dravel dravel-quiet dravel-silence straightforward sc4 sox-compand pd-dravel pd-sc4 pd-limiter pd-mul", order, " ")
            for (o = 1; o <= 10; o++) {
                k = order[o]; if (!(k in names)) continue
                for (r = 1; r <= n; r++) { a[r] = v[k, r]; q[r] = v[k, r] / v["sc4", r] }
                sortv(a, n); sortv(q, n)
                mid = int((n + 1) / 2)
                printf "| %s | %.2f | %.2f | %.2f | %.2f |\n", k, a[mid], a[1], a[n], q[mid]
            }
        }' "$samples"
    echo
    echo "One [dravel~] against one [plugin~ sc4] in Pd, the median of per-round ratios: $(awk '
        { v[$2, $1] = $3; if ($1 > n) n = $1 }
        END {
            for (r = 1; r <= n; r++) q[r] = v["pd-dravel", r] / v["pd-sc4", r]
            for (i = 2; i <= n; i++) for (j = i; j > 1 && q[j-1] > q[j]; j--) { t = q[j]; q[j] = q[j-1]; q[j-1] = t }
            printf "%.2f", q[int((n + 1) / 2)]
        }' "$samples")."
    echo
    echo "dravel: our engine in blocks of 64 (-quiet: the same music 34 dB lower, below the"
    echo "threshold; -silence: zeros), the fastest of $passes passes in one process, net of a"
    echo "plain gain of 1 over the same buffers in the same blocks (engine_run gain) at the"
    echo "same layout; straightforward: the formulas one sample at a time (fastest of 3 passes),"
    echo "net of the same gain. sc4: applyplugin, ten in a chain, net of ten amp_stereo;"
    echo "sox-compand: ten in a chain, net of a plain sox copy; both divided by ten, each the"
    echo "fastest of 3 runs. pd-*: the per-instance slope between 1 and 50 instances in"
    echo "headless Pd ([plugin~ sc4], zexy [limiter~ 1 1] in mode 2, a [*~ 1] pair), each"
    echo "the fastest of 2 runs."
    echo
    echo "Our engine's figures are each round's slowest memory layout. Per layout (address"
    echo "randomisation off, environment padded by PAD bytes), the median over rounds, net:"
    echo
    echo "| signal | $(echo $pads | sed 's/ / | /g') | spread |"
    echo "|---|$(for p in $pads; do printf -- '---|'; done)---|"
    awk -v pads="$pads" '
        { v[$2, $3, $1] = $4; if ($1 > n) n = $1 }
        function sortv(a, m,   i, j, t) { for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
        END {
            np = split(pads, p, " ")
            split("music quiet silence", sig, " ")
            for (s = 1; s <= 3; s++) {
                line = "| " sig[s]; lo = 1e30; hi = 0
                for (k = 1; k <= np; k++) {
                    for (r = 1; r <= n; r++) a[r] = v[sig[s], p[k], r]
                    sortv(a, n); m = a[int((n + 1) / 2)]
                    line = line sprintf(" | %.2f", m)
                    if (m < lo) lo = m; if (m > hi) hi = m
                }
                if (lo > 0) printf "%s | %.0f %% |\n", line, (hi / lo - 1) * 100
                else printf "%s | - |\n", line  # a net figure at or below zero
            }
        }' "$layouts"
    echo
    echo "Each layout's own figure, the median over rounds of its ratio to SC4 in the same"
    echo "round, for the slowest layout (a disturbance from other load then falls on one"
    echo "layout of one round; each round's slowest layout above takes every one in):"
    echo "$(awk '
        FNR == NR { if ($2 == "sc4") sc4[$1] = $3; next }
        { v[$2, $3, $1] = $4 / sc4[$1]; pad[$3] = 1; if ($1 > n) n = $1 }
        END {
            split("music quiet silence", sig, " ")
            for (s = 1; s <= 3; s++) {
                worst = -1
                for (q in pad) {
                    for (r = 1; r <= n; r++) a[r] = v[sig[s], q, r]
                    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
                    m = a[int((n + 1) / 2)]
                    if (m > worst) { worst = m; at = q }
                }
                printf "%s%s %.3f (PAD %s)", (s > 1 ? ", " : ""), sig[s], worst, at
            }
        }' "$samples" "$layouts")."
    echo
    echo "The plain gain itself, median over rounds and layouts: $(awk '
        { g[$2] = g[$2] " " $6 }
        END {
            split("music quiet silence", sig, " ")
            for (s = 1; s <= 3; s++) {
                m = split(g[sig[s]], a, " ")
                for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j-1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
                printf "%s%s %.2f", (s > 1 ? ", " : ""), sig[s], a[int((m + 1) / 2)]
            }
        }' "$layouts") ns per frame."
    echo
    echo "Vector mathematics chosen: $("$build/bench/engine_run" math)."
    echo
    echo "## Instructions per stereo frame (callgrind, 10 s clip)"
    echo
    echo "| what | instructions |"
    echo "|---|---|"
    echo "| dravel | $(per_frame "$ours" "$none") |"
    echo "| straightforward | $(per_frame "$plain" "$none") |"
    echo "| sc4 | $(per_frame "$sc4" "$amp") |"
    echo "| sox-compand | $(per_frame "$compand" "$soxcopy") |"
    echo
    echo "## The object's per-block routine (bench_object, block 64, ns per frame)"
    echo
    echo "Through the test host, separate input and output buffers; PlainCopy is a minimal"
    echo "object of the same shape run the same way that copies its inputs to its outputs."
    echo "The median of 10 repetitions."
    echo
    echo "| state | ns per frame |"
    echo "|---|---|"
    echo "$object"
    echo
    echo "The bypass against the plain copy, the median of 9 runs that take the two side by"
    echo "side, each the ratio of their medians over 9 repetitions in random order: $bypass."
)
# The exhaustive check's last result (scripts/verify-math) stays in the file.
# So do the notes on the targets, written by hand, which come before it.
kept=$(sed -n '/^## \(Against the targets\|Exhaustive check of the vector mathematics\)/,$p' bench/RESULTS.md 2>/dev/null || true)
echo "$report"
{ echo "$report"; [ -z "$kept" ] || { echo; echo "$kept"; }; } > bench/RESULTS.md
