#!/bin/sh
# The deken package: its name, its companions, the files in its one folder, the
# Windows binaries inside (imports, exports, machine), and, unpacked into a fresh
# folder that is the only one on Pd's path, dravel~ loading from the package's
# Linux binary, announcing itself and processing audio in headless Pd: this
# machine's, or the Pd under test that TARGET describes (a file made by the
# build, in build/tests/pd_targets/).
#   tests/pd/package_test.sh PACKAGE.dek VERSION [TARGET]
set -u
dek=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
runner=
pd=pd
name="this machine's Pd"
binary=dravel~.pd_linux  # the one this Pd must load: the one built for its machine
if [ $# -ge 3 ]; then
    runner=$(sed -n 's/^runner=//p' "$3")
    pd=$(sed -n 's/^pd=//p' "$3")
    name="$(sed -n 's/^name=//p' "$3") (Pd $(sed -n 's/^pd_version=//p' "$3"))"
    binary=$(basename "$(sed -n 's/^plugin=//p' "$3")")
fi
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
check() {  # what, then the command that must succeed
    what=$1
    shift
    if "$@"; then passed=$((passed + 1)); echo "ok: $what"; else failed=$((failed + 1)); echo "FAILED: $what"; fi
}

tags="(Linux-amd64-32)(Linux-arm64-32)(Linux-armv7-32)(Windows-i386-32)(Windows-amd64-32)"
check "named dravel~[v$version]$tags.dek" test "$(basename "$dek")" = "dravel~[v$version]$tags.dek"
check ".dek.sha256 holds the package's SHA-256" \
    test "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)"
check ".dek.txt names the object" \
    test "$(cut -f1 "$dek.txt")" = "dravel~"
listing=$(unzip -Z1 "$dek" | sort | tr '\n' ' ')
check "one folder dravel~ with every binary, the help patch, README and licence" \
    test "$listing" = "dravel~/ dravel~/LICENSE.txt dravel~/README.txt dravel~/dravel~-help.pd dravel~/dravel~.dll dravel~/dravel~.l_arm dravel~/dravel~.l_arm64 dravel~/dravel~.m_amd64 dravel~/dravel~.pd_linux "

mkdir -p "$tmp/externals"
unzip -q "$dek" -d "$tmp/externals"
check "the DLL imports and exports what it should" \
    "$here/../win32/check_dll.sh" i686-w64-mingw32-objdump "$tmp/externals/dravel~/dravel~.dll"
check "dravel~.m_amd64 imports and exports what it should" \
    "$here/../win32/check_dll.sh" x86_64-w64-mingw32-objdump "$tmp/externals/dravel~/dravel~.m_amd64"
# deken names a PE binary's architecture after its machine type (i386, amd64)
machine() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p'; }
check "dravel~.dll is 32-bit x86 code (Windows-i386)" test "$(machine "$tmp/externals/dravel~/dravel~.dll")" = pei-i386
check "dravel~.m_amd64 is x86-64 code (Windows-amd64)" \
    test "$(machine "$tmp/externals/dravel~/dravel~.m_amd64")" = pei-x86-64
# deken names an ELF binary's architecture after its machine, and a 32-bit ARM
# one after the architecture in its ARM attributes (v7: armv7)
elf() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
check "dravel~.pd_linux is x86-64 code (Linux-amd64)" \
    test "$(elf "$tmp/externals/dravel~/dravel~.pd_linux")" = "Advanced Micro Devices X86-64"
check "dravel~.l_arm64 is AArch64 code (Linux-arm64)" test "$(elf "$tmp/externals/dravel~/dravel~.l_arm64")" = AArch64
check "dravel~.l_arm is ARMv7 code with hard-float calls (Linux-armv7)" \
    test "$(elf "$tmp/externals/dravel~/dravel~.l_arm") $(readelf -A "$tmp/externals/dravel~/dravel~.l_arm" |
        sed -n 's/^ *Tag_CPU_arch: //p;s/^ *Tag_ABI_VFP_args: //p' | tr '\n' ' ')" = "ARM v7 VFP registers "
check "the help patch carries the version" grep -q "updated for dravel~ $version" "$tmp/externals/dravel~/dravel~-help.pd"

cat > "$tmp/play.pd" <<'PATCH'
#N canvas 0 0 450 300 12;
#X obj 10 10 loadbang;
#X obj 10 35 t b b;
#X msg 100 60 \; pd dsp 1;
#X obj 10 60 delay 100;
#X obj 200 10 sig~ 0.25;
#X obj 200 40 dravel~;
#X obj 10 90 t b b;
#X obj 200 90 snapshot~;
#X obj 200 120 print out;
#X msg 10 120 \; pd quit;
#X connect 0 0 1 0;
#X connect 1 1 2 0;
#X connect 1 0 3 0;
#X connect 4 0 5 1;
#X connect 4 0 5 2;
#X connect 3 0 6 0;
#X connect 6 1 7 0;
#X connect 5 1 7 0;
#X connect 7 0 8 0;
#X connect 6 0 9 0;
PATCH
# shellcheck disable=SC2086 # the runner is words
console=$(timeout 60 $runner "$pd" -nrt -nosound -nogui -noprefs -nostdpath -stderr -batch -path "$tmp/externals" \
    -open "$tmp/play.pd" 2>&1)
# at the default controls (ratio 1) the signal passes unchanged
check "in $name, with only the package's folder on the path: loads, announces, processes" \
    test "$console" = "[florn] dravel~: 2 inputs, 2 outputs
out: 0.25"
[ "$console" = "[florn] dravel~: 2 inputs, 2 outputs
out: 0.25" ] || printf '%s\n' "$console"
# Pd 0.54 and later look for dravel~.linux-amd64-32.so first, then the old names:
# every version must take the one binary in the package built for its machine.
# shellcheck disable=SC2086
loaded=$(timeout 60 $runner "$pd" -nrt -nosound -nogui -noprefs -nostdpath -stderr -batch -verbose \
    -path "$tmp/externals" -open "$tmp/play.pd" 2>&1 | sed -n 's/^\(verbose([0-9]*): \)\{0,1\}tried \(.*\) and succeeded$/\2/p')
check "in $name, the binary loaded is dravel~/$binary" \
    test "$loaded" = "$tmp/play.pd
$tmp/externals/dravel~/$binary"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
