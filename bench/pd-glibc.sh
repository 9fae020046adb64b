#!/usr/bin/env bash
# The plug-in on another glibc, timed where our C++ programs cannot run: in
# that Debian's own Pd in batch mode, through its tree's loader (Debian 11's
# Pd 0.51 on glibc 2.31 by default), beside this machine's Pd on its glibc and
# SWH SC4 through applyplugin, interleaved in each round, all pinned to one
# processor. One [dravel~]'s cost is the slope between 1 and 50 instances on the
# 60 s music signal (as bench/peers.sh measures it in Pd), ns per stereo frame;
# SC4's is ten in a chain net of ten amp_stereo, divided by ten.
#   bench/pd-glibc.sh [ROUNDS] [ROOT]   (default 5 rounds, scripts/bullseye-tree's tree)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
dravel_need_packages cmake make g++ puredata-core swh-plugins ladspa-sdk

rounds=${1:-5}
root=${2:-$(scripts/bullseye-tree)}
build="build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVEL_TESTS=ON -DDRAVEL_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target dravel_pd make_signal pd_reference >/dev/null
work=$(mkdir -p "$build/pd-glibc" && cd "$build/pd-glibc" && pwd)
plugin_dir=$(cd "$build/pd/dravel~" && pwd)
frames=$((48000 * 60))
"$build/bench/make_signal" music 60 "$work/music.wav"
ladspa=/usr/lib/ladspa

# N instances of [dravel~] fed from the signal for 60 s of logical time.
patch() {  # n file
    local n=$1 k box=11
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
        for ((k = 0; k < n; k++)); do
            echo "#X obj 200 10 dravel~;"
            echo "#X msg 200 30 ratio 4 \\, thresh -20 \\, att 5 \\, rel 80;"
            echo "#X connect 7 0 $box 1;"
            echo "#X connect 8 0 $box 2;"
            echo "#X connect 1 1 $((box + 1)) 0;"
            echo "#X connect $((box + 1)) 0 $box 0;"
            box=$((box + 2))
        done
    } > "$2"
}
patch 1 "$work/one.pd"
patch 50 "$work/fifty.pd"

. bench/timing.sh  # pin, timed_best
flags=(-nrt -nosound -nogui -noprefs -stderr -batch -r 48000 -nostdpath -path "$plugin_dir")
lib=$root/usr/lib/x86_64-linux-gnu:$root/lib/x86_64-linux-gnu
loader=$root/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
[ -e "$loader" ] || loader=$root/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
there_pd=("$loader" --inhibit-cache --library-path "$lib" "$root/usr/lib/puredata/bin/pd")
there_libc=$("$loader" --library-path "$lib" "$(dirname "$loader")/libc.so.6" | sed -n '1s/.*release version \([0-9.]*[0-9]\).*/\1/p')
for pd in "pd" "${there_pd[*]}"; do
    # shellcheck disable=SC2086 # a command line
    if pin $pd "${flags[@]}" -open "$work/one.pd" 2>&1 | grep -E "error|couldn't create|failed" >&2; then
        echo "pd-glibc.sh: $pd does not run the patch cleanly" >&2
        exit 1
    fi
done
# which variant the plug-in takes on each glibc (the same code chooses it, given that version)
echo "vector mathematics: glibc $(getconf GNU_LIBC_VERSION | cut -d' ' -f2): $("$build/tests/pd_reference" --math)," \
    "glibc $there_libc: $("$build/tests/pd_reference" --math "$there_libc")"

slope() {  # ns per frame per instance, from the fastest of two runs of each patch
    local one fifty
    # shellcheck disable=SC2086
    one=$(timed_best 2 pin $1 "${flags[@]}" -open "$work/one.pd")
    # shellcheck disable=SC2086
    fifty=$(timed_best 2 pin $1 "${flags[@]}" -open "$work/fifty.pd")
    awk -v a="$one" -v b="$fifty" -v f=$frames 'BEGIN { printf "%.3f", (b - a) / 49 / f }'
}
amp_chain="" sc4_chain=""
for ((k = 0; k < 10; k++)); do
    amp_chain="$amp_chain $ladspa/amp.so amp_stereo 1"
    sc4_chain="$sc4_chain $ladspa/sc4_1882.so sc4 0 5 80 -20 4 1 0"
done
echo "round, ns per stereo frame: [dravel~] in Pd on glibc $there_libc, in this machine's Pd," \
    "SC4; ratios to SC4"
for ((r = 1; r <= rounds; r++)); do
    there=$(slope "${there_pd[*]}")
    here=$(slope pd)
    # shellcheck disable=SC2086 # the chains are word lists
    copy=$(timed_best 3 pin applyplugin "$work/music.wav" "$work/out.wav" $amp_chain)
    # shellcheck disable=SC2086
    sc4=$(timed_best 3 pin applyplugin "$work/music.wav" "$work/out.wav" $sc4_chain)
    awk -v r="$r" -v t="$there" -v h="$here" -v a="$sc4" -v b="$copy" -v f=$frames 'BEGIN {
        s = (a - b) / f / 10
        printf "%d %s %s %.3f %.3f %.3f\n", r, t, h, s, t / s, h / s }'
done
