#!/bin/sh
# The deken package: its name, its companions, the files in its one folder, the
# Windows binaries inside (imports, exports, machine), and, unpacked into a fresh
# folder that is the only one on Pd's path, dravel~ loading from the package's
# Linux binary, announcing itself and processing audio in headless Pd: this
# machine's, or the Pd under test that TARGET describes (a file made by the
# build, in build/tests/pd_targets/). Each Pd must take its own binary, of its
# float size, from the one folder that holds both flavours, and refuse the
# other flavour's put under its own name without a word from dravel~.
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
    binary=$(basename "$(sed -n 's/^pd_plugin=//p' "$3")")
fi
# the same processor's binary of the other float size
case $binary in
    dravel~.pd_linux) other=dravel~.linux-amd64-64.so ;;
    dravel~.l_arm64) other=dravel~.linux-arm64-64.so ;;
    dravel~.l_arm) other=dravel~.linux-armv7-64.so ;;
    dravel~.linux-amd64-64.so) other=dravel~.pd_linux ;;
    dravel~.linux-arm64-64.so) other=dravel~.l_arm64 ;;
    dravel~.linux-armv7-64.so) other=dravel~.l_arm ;;
    *) echo "package_test: no binary of the other float size for $binary" >&2; exit 2 ;;
esac
case $binary in
    *-64.so) bits=64 other_bits=32 ;;
    *) bits=32 other_bits=64 ;;
esac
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

tags="(Linux-amd64-32)(Linux-amd64-64)(Linux-arm64-32)(Linux-arm64-64)(Linux-armv7-32)(Linux-armv7-64)"
tags="$tags(Windows-i386-32)(Windows-amd64-32)(Windows-amd64-64)(Darwin-amd64-32)(Darwin-arm64-32)"
check "named dravel~[v$version]$tags.dek" test "$(basename "$dek")" = "dravel~[v$version]$tags.dek"
check ".dek.sha256 holds the package's SHA-256" \
    test "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)"
check ".dek.txt names the object" \
    test "$(cut -f1 "$dek.txt")" = "dravel~"
listing=$(unzip -Z1 "$dek" | sort | tr '\n' ' ')
check "one folder dravel~ with every binary, the help patch, README and licence" \
    test "$listing" = "dravel~/ dravel~/LICENSE.txt dravel~/README.txt dravel~/dravel~-help.pd dravel~/dravel~.d_fat dravel~/dravel~.dll dravel~/dravel~.l_arm dravel~/dravel~.l_arm64 dravel~/dravel~.linux-amd64-64.so dravel~/dravel~.linux-arm64-64.so dravel~/dravel~.linux-armv7-64.so dravel~/dravel~.m_amd64 dravel~/dravel~.pd_linux dravel~/dravel~.windows-amd64-64.dll "

mkdir -p "$tmp/externals"
unzip -q "$dek" -d "$tmp/externals"
check "the DLL imports and exports what it should" \
    "$here/../win32/check_dll.sh" i686-w64-mingw32-objdump "$tmp/externals/dravel~/dravel~.dll"
check "dravel~.m_amd64 imports and exports what it should" \
    "$here/../win32/check_dll.sh" x86_64-w64-mingw32-objdump "$tmp/externals/dravel~/dravel~.m_amd64"
check "dravel~.windows-amd64-64.dll imports and exports what it should" \
    "$here/../win32/check_dll.sh" x86_64-w64-mingw32-objdump "$tmp/externals/dravel~/dravel~.windows-amd64-64.dll"
# deken names a PE binary's architecture after its machine type (i386, amd64)
machine() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p'; }
check "dravel~.dll is 32-bit x86 code (Windows-i386)" test "$(machine "$tmp/externals/dravel~/dravel~.dll")" = pei-i386
check "dravel~.m_amd64 is x86-64 code (Windows-amd64)" \
    test "$(machine "$tmp/externals/dravel~/dravel~.m_amd64")" = pei-x86-64
check "dravel~.windows-amd64-64.dll is x86-64 code (Windows-amd64)" \
    test "$(machine "$tmp/externals/dravel~/dravel~.windows-amd64-64.dll")" = pei-x86-64
# the class registration each imports from pd.dll (deken's float size)
pe_registration() {
    x86_64-w64-mingw32-objdump -p "$1" | awk '$NF ~ /^class_new/ { print $NF }' | tr '\n' ' '
}
for f in dravel~.dll dravel~.m_amd64; do
    check "$f registers with class_new alone (float size 32)" \
        test "$(pe_registration "$tmp/externals/dravel~/$f")" = "class_new "
done
check "dravel~.windows-amd64-64.dll registers with class_new64 alone (float size 64)" \
    test "$(pe_registration "$tmp/externals/dravel~/dravel~.windows-amd64-64.dll")" = "class_new64 "
# deken names an ELF binary's architecture after its machine, and a 32-bit ARM
# one after the architecture in its ARM attributes (v7: armv7)
elf() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
check "dravel~.pd_linux is x86-64 code (Linux-amd64)" \
    test "$(elf "$tmp/externals/dravel~/dravel~.pd_linux")" = "Advanced Micro Devices X86-64"
check "dravel~.l_arm64 is AArch64 code (Linux-arm64)" test "$(elf "$tmp/externals/dravel~/dravel~.l_arm64")" = AArch64
armv7() {
    echo "$(elf "$1") $(readelf -A "$1" | sed -n 's/^ *Tag_CPU_arch: //p;s/^ *Tag_ABI_VFP_args: //p' | tr '\n' ' ')"
}
check "dravel~.l_arm is ARMv7 code with hard-float calls (Linux-armv7)" \
    test "$(armv7 "$tmp/externals/dravel~/dravel~.l_arm")" = "ARM v7 VFP registers "
check "dravel~.linux-amd64-64.so is x86-64 code (Linux-amd64)" \
    test "$(elf "$tmp/externals/dravel~/dravel~.linux-amd64-64.so")" = "Advanced Micro Devices X86-64"
check "dravel~.linux-arm64-64.so is AArch64 code (Linux-arm64)" \
    test "$(elf "$tmp/externals/dravel~/dravel~.linux-arm64-64.so")" = AArch64
check "dravel~.linux-armv7-64.so is ARMv7 code with hard-float calls (Linux-armv7)" \
    test "$(armv7 "$tmp/externals/dravel~/dravel~.linux-armv7-64.so")" = "ARM v7 VFP registers "
# deken reads Pd's float size off the class registration a binary imports
registration() {
    readelf --dyn-syms -W "$1" | awk '$7 == "UND" && $8 ~ /^class_new/ { print $8 }' | tr '\n' ' '
}
for f in dravel~.pd_linux dravel~.l_arm64 dravel~.l_arm; do
    check "$f registers with class_new alone (float size 32)" \
        test "$(registration "$tmp/externals/dravel~/$f")" = "class_new "
done
for f in dravel~.linux-amd64-64.so dravel~.linux-arm64-64.so dravel~.linux-armv7-64.so; do
    check "$f registers with class_new64 alone (float size 64)" \
        test "$(registration "$tmp/externals/dravel~/$f")" = "class_new64 "
done
# deken names a Mach-O slice's architecture after its CPU type (x86_64: amd64)
check "dravel~.d_fat holds an x86_64 and an arm64 slice (Darwin-amd64, Darwin-arm64)" \
    test "$(llvm-lipo-14 -archs "$tmp/externals/dravel~/dravel~.d_fat" | xargs)" = "x86_64 arm64"
for arch in x86_64 arm64; do
    check "dravel~.d_fat's $arch slice registers with class_new alone (float size 32)" \
        test "$(llvm-nm-14 -u --arch=$arch "$tmp/externals/dravel~/dravel~.d_fat" | grep _class_new | tr -d ' \n')" = _class_new
done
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

# The other float size's binary under this Pd's name: Pd refuses its class, and
# dravel~ then says nothing (Pd's own lines about the object follow).
mkdir -p "$tmp/other/dravel~"
cp "$tmp/externals/dravel~/$other" "$tmp/other/dravel~/$binary"
# shellcheck disable=SC2086
console=$(timeout 60 $runner "$pd" -nrt -nosound -nogui -noprefs -nostdpath -stderr -batch -path "$tmp/other" \
    -open "$tmp/play.pd" 2>&1)
refusal="refusing to load ${other_bits}bit-float object 'dravel~' into ${bits}bit-float Pd"
check "in $name, $other as dravel~/$binary: refused by Pd" \
    test "$(printf '%s\n' "$console" | grep -c "$refusal\$")" = 1
check "in $name, $other as dravel~/$binary: no line of dravel~'s" \
    test "$(printf '%s\n' "$console" | grep -c '^\[florn\]')" = 0
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
