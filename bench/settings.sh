#!/usr/bin/env bash
# Below the threshold at other settings than peers.sh's: our engine (engine_run
# settings: blocks of 64, ratio 4, the fastest of 10 passes, net of a plain
# gain) against SWH SC4 with the same attack, release, threshold and ratio (ten
# in a chain through applyplugin, net of ten amp_stereo, the fastest of 3 runs),
# on peers.sh's music scaled to stay below each threshold (make_signal quiet),
# then on the music itself (above the threshold, our engine alone). Rounds are
# interleaved on one processor (DRAVEL_BENCH_CPU, by default the last); each
# ratio is the median of the rounds' ratios. Prints a Markdown table.
#   bench/settings.sh [ROUNDS]   (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
dravel_need_packages cmake make g++ libgtest-dev libbenchmark-dev swh-plugins ladspa-sdk

rounds=${1:-3}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_TESTS=ON -DDRAVEL_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target make_signal engine_run >/dev/null
work="$build/settings"
rm -rf "$work"
mkdir -p "$work"
seconds=60
frames=$((48000 * seconds))
chain=10
ladspa=/usr/lib/ladspa
. bench/timing.sh  # pin, timed_best
# attack, release (ms), threshold (dB): peers.sh's first, then attacks of 1 to
# 20 ms, releases of 50 to 500 ms, thresholds of -40 to -10 dB
settings="5,80,-20 1,50,-20 20,50,-20 1,500,-20 20,500,-20 5,80,-40 5,80,-10"
"$build/bench/make_signal" music $seconds "$work/music.wav"
for s in $settings; do
    t=${s##*,}
    [ -f "$work/quiet$t.wav" ] || "$build/bench/make_signal" quiet $seconds "$work/quiet$t.wav" "$t"
done
amp_chain=""
for ((k = 0; k < chain; k++)); do amp_chain="$amp_chain $ladspa/amp.so amp_stereo 1"; done
samples="$work/samples.txt"  # round setting sc4 ours ours_on_music
: > "$samples"
for ((r = 1; r <= rounds; r++)); do
    echo "round $r of $rounds" >&2
    for s in $settings; do
        IFS=, read -r att rel t <<< "$s"
        signal="$work/quiet$t.wav"
        sc4_chain=""
        for ((k = 0; k < chain; k++)); do sc4_chain="$sc4_chain $ladspa/sc4_1882.so sc4 0 $att $rel $t 4 1 0"; done
        copy=$(timed_best 3 pin applyplugin "$signal" "$work/out.wav" $amp_chain)
        sc4=$(timed_best 3 pin applyplugin "$signal" "$work/out.wav" $sc4_chain)
        ours=$(pin "$build/bench/engine_run" "$signal" 10 settings "$att" "$rel" "$t")
        gain=$(pin "$build/bench/engine_run" "$signal" 10 gain)
        music=$(pin "$build/bench/engine_run" "$work/music.wav" 10 settings "$att" "$rel" "$t")
        music_gain=$(pin "$build/bench/engine_run" "$work/music.wav" 10 gain)
        awk -v r="$r" -v s="$s" -v a="$sc4" -v b="$copy" -v f=$frames -v c=$chain -v o="$ours" -v g="$gain" \
            -v m="$music" -v mg="$music_gain" \
            'BEGIN { printf "%s %s %.3f %.3f %.3f\n", r, s, (a - b) / f / c, o - g, m - mg }' >> "$samples"
    done
done

echo "## Below the threshold at other settings ($(date -u +%Y-%m-%d), $(git rev-parse --short HEAD))"
echo
echo "ns per stereo frame, the median over $rounds rounds on processor $bench_cpu; ratio 4; below"
echo "the threshold: the music scaled by 0.02 x 10^((t + 20) / 20), so that it stays below"
echo "the threshold t; SC4 with the same attack, release and threshold. The last column is"
echo "our engine on the music itself at the same settings."
echo
echo "| attack, release (ms), threshold (dB) | SC4 | ours | ours / SC4 | ours on music |"
echo "|---|---|---|---|---|"
for s in $settings; do
    awk -v s="$s" 'BEGIN { n = 0 }
        $2 == s { sc4[n] = $3; ours[n] = $4; ratio[n] = $4 / $3; music[n] = $5; n++ }
        function median(a, n,   i, j, t) {
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return a[int((n - 1) / 2)]
        }
        END { split(s, p, ","); printf "| %s %s %s | %.2f | %.3f | %.3f | %.2f |\n", p[1], p[2], p[3],
              median(sc4, n), median(ours, n), median(ratio, n), median(music, n) }' "$samples"
done
