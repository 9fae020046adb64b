#!/usr/bin/env bash
# Whether another glibc's mathematics gives this machine's bits, for every
# function of the C library the plug-in calls: libm_digest (built against the
# older glibc, so that it runs on both) prints digests here and through the
# other tree's loader, and the two must agree line for line: for glibc's choice
# of builds on this processor, and again for its builds without FMA. A range
# that differs is listed input by input, and the first inputs that differ printed.
# The plug-in's imports are checked first: each libm function it calls must be
# one that libm_digest covers, under the same symbol version (or an exact one:
# fma, nextafter).
#   same_libm_bits.sh DIGEST full|subset|sample THREADS PLUGIN ROOT
#   same_libm_bits.sh DIGEST full|subset|sample THREADS PLUGIN ROOT EMULATOR REFERENCE_ROOT
#       for another processor: both sides under qemu-user (EMULATOR), on the
#       glibc unpacked in ROOT against the one in REFERENCE_ROOT
set -euo pipefail
if [ $# -ne 5 ] && [ $# -ne 7 ]; then
    echo "usage: same_libm_bits.sh DIGEST full|subset|sample THREADS PLUGIN ROOT [EMULATOR REFERENCE_ROOT]" >&2
    exit 2
fi
digest=$1 scope=$2 threads=$3 plugin=$4 root=$5
# The folder of a tree's libm.so.6 (in /lib before the merged /usr).
libm_dir() {
    local libm
    for libm in "$1"/lib/*-linux-gnu*/libm.so.6 "$1"/usr/lib/*-linux-gnu*/libm.so.6; do
        [ -e "$libm" ] && { dirname "$libm"; return; }
    done
}
libdir=$(libm_dir "$root")
if [ $# -eq 7 ]; then
    here=("$6" -L "$7")
    there=("$6" -L "$root")
    here_libdir=$(libm_dir "$7")
else
    here=()
    libs=$root/usr/lib/x86_64-linux-gnu:$root/lib/x86_64-linux-gnu
    loader=$root/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
    [ -e "$loader" ] || loader=$root/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
    there=("$loader" --inhibit-cache --library-path "$libs")
fi

versioned() { nm -D --undefined-only "$1" | awk '{ print $2 }'; }
libm_names() { nm -D --defined-only "$libdir/libm.so.6" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u; }
covered="log10f powf expf pow"
exact="fma nextafter"  # correctly rounded by definition
status=0
for sym in $(versioned "$plugin" | sed 's/@.*//' | grep -F -x -f <(libm_names) || true); do
    case " $covered $exact " in
        *" $sym "*) ;;
        *) echo "the plug-in calls $sym, which libm_digest does not cover"; status=1 ;;
    esac
done
for sym in $covered; do
    ours=$(versioned "$plugin" | grep "^$sym@" || true)
    its=$(versioned "$digest" | grep "^$sym@" || true)
    if [ "$ours" != "$its" ]; then
        echo "$sym: the plug-in imports '${ours:-nothing}', libm_digest '${its:-nothing}'"
        status=1
    fi
done
[ $status -eq 0 ] || exit 1

banner() { sed -n '1s/.*release version \([0-9.]*[0-9]\).*/glibc \1/p'; }
if [ ${#here[@]} -eq 0 ]; then
    here_libc=$(getconf GNU_LIBC_VERSION)
else
    here_libc=$("${here[@]}" "$here_libdir/libc.so.6" | banner)
fi
there_libc=$("${there[@]}" "$libdir/libc.so.6" | banner)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One comparison, with GLIBC_TUNABLES set to $1 on both sides.
compare() {
    local tunables=$1 what=$2 start seconds ranges
    start=$(date +%s)
    GLIBC_TUNABLES=$tunables "${here[@]}" "$digest" "$scope" "$threads" > "$work/here"
    GLIBC_TUNABLES=$tunables "${there[@]}" "$digest" "$scope" "$threads" > "$work/there"
    seconds=$(($(date +%s) - start))
    ranges=$(wc -l < "$work/here")
    if [ "$ranges" -eq 0 ] || ! cmp -s "$work/here" "$work/there"; then
        echo "$there_libc against $here_libc ($scope, $what): these ranges differ (function, mode, first, last, step):"
        diff "$work/there" "$work/here" | sed -n 's/^< //p' | while read -r fn mode first last step _; do
            echo "  $fn $mode $first $last $step"
            GLIBC_TUNABLES=$tunables "${here[@]}" "$digest" "$fn" "$mode" "$first" "$last" "$step" \
                > "$work/range_here"
            GLIBC_TUNABLES=$tunables "${there[@]}" "$digest" "$fn" "$mode" "$first" "$last" "$step" \
                > "$work/range_there"
            echo "    input, $there_libc, $here_libc (first ten):"
            paste -d ' ' "$work/range_there" "$work/range_here" | awk '$2 != $4 { print "    " $1, $2, $4 }' | head -n 10
            echo "    $(paste -d ' ' "$work/range_there" "$work/range_here" | awk '$2 != $4' | wc -l) inputs differ"
        done
        return 1
    fi
    echo "$there_libc against $here_libc ($scope, $what, ${seconds} s): $ranges ranges of log10f, powf(10, x)," \
        "expf, pow(x, 3), pow(10, x / 20), in both modes, all equal"
}

# glibc builds powf, expf and the logf and pow inside log10f and pow once more
# with FMA and AVX2 and picks that build where the processor has them; the
# tunable hides them from its choice (named AVX2_Usable and FMA_Usable before
# 2.33). The second pass is what a processor without them gets.
# On ARM glibc has one build of each.
no_fma=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA
moved() { [ "$(GLIBC_TUNABLES='' "$@" "$digest" where)" != "$(GLIBC_TUNABLES=$no_fma "$@" "$digest" where)" ]; }
compare "" "glibc's choice for this processor" || exit 1
if [ ${#here[@]} -ne 0 ]; then
    exit 0
elif moved "${here[@]}" && moved "${there[@]}"; then
    compare "$no_fma" "glibc's builds without FMA" || exit 1
elif moved "${here[@]}" || moved "${there[@]}"; then
    echo "the tunable moved only one glibc's choice: $no_fma"
    exit 1
else
    echo "this processor has no FMA: glibc's builds without it were the ones compared"
fi
