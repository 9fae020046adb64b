#!/usr/bin/env bash
# Every patch we ship, opened in Pd's own GUI under Xvfb with all its named
# subpatches, must be laid out cleanly (see dravel_layout-plugin.tcl for what
# that means) and open without an error in Pd's window. The screenshots stay in
# OUT_DIR/NAME/, one per window. PATCH@LABEL first clicks the toggle or button
# labelled LABEL in the patch's window (its DSP switch, say) and lets the patch
# run for a few seconds before looking.
#   tests/pd/gui/layout_test.sh PLUGIN_DIR OUT_DIR PATCH[@LABEL]...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plugin_dir=$1
out=$2
shift 2
mkdir -p "$out"
out=$(cd "$out" && pwd)

# a display of our own: Xvfb picks a free number and tells it on a pipe
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 2000x1400x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 display <"$fifo"
rm -f "$fifo"
trap 'kill "$xvfb" 2>/dev/null' EXIT
[ -n "${display:-}" ] || { echo "FAILED: Xvfb did not start"; exit 1; }

failed=0
for arg in "$@"; do
    patch=${arg%@*}
    click=""
    [ "$patch" = "$arg" ] || click=${arg##*@}
    name=$(basename "$patch" .pd)
    dir="$out/$name"
    rm -rf "$dir"
    mkdir -p "$dir"
    sends=()
    subpatches=0
    # named subpatches: "#X restore X Y pd NAME;"
    while read -r sub; do
        sends+=(-send "pd-$sub vis 1")
        subpatches=$((subpatches + 1))
    done < <(sed -n 's/^#X restore [-0-9]* [-0-9]* pd \([^ ;]*\);$/\1/p' "$patch")
    DISPLAY=":$display" DRAVEL_LAYOUT_OUT="$dir" DRAVEL_LAYOUT_WINDOWS=$((subpatches + 1)) DRAVEL_LAYOUT_CLICK="$click" \
        timeout 90 pd -nrt -noaudio -nomidi -noprefs -path "$here" -path "$plugin_dir" \
        -open "$patch" "${sends[@]}" >"$dir/pd.log" 2>&1
    report="$dir/layout.txt"
    if [ ! -f "$report" ]; then
        echo "FAILED: $name: the GUI wrote no layout (see $dir/pd.log)"
        failed=$((failed + 1))
        continue
    fi
    faults=$(grep '^FAULT' "$report")
    console=$(cat "$dir/console.txt" 2>/dev/null)
    if grep -qiE 'error|couldn.t create|bad arguments' <<<"$console"; then
        faults="${faults:+$faults
}FAULT $name: Pd's window shows: $console"
    fi
    if [ -n "$faults" ]; then
        echo "FAILED: $name"
        printf '%s\n' "$faults"
        failed=$((failed + 1))
    else
        echo "ok: $name: $((subpatches + 1)) windows, $(grep -c '^box' "$report") boxes, $(grep -c '^comment' "$report") comments, clean"
    fi
done
[ "$failed" -eq 0 ]
