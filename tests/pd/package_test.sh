#!/bin/sh
# The deken package: its name, its companions, the files in its one folder, the
# Windows DLL inside (imports and exports), and, unpacked into a fresh folder
# that is the only one on Pd's path, dravel~ loading from the package's Linux
# binary, announcing itself and processing audio in headless Pd: this machine's,
# or the Pd under test that
# TARGET describes (a file made by the build, in build/tests/pd_targets/).
#   tests/pd/package_test.sh PACKAGE.dek VERSION [TARGET]
set -u
dek=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
runner=
pd=pd
name="this machine's Pd"
if [ $# -ge 3 ]; then
    runner=$(sed -n 's/^runner=//p' "$3")
    pd=$(sed -n 's/^pd=//p' "$3")
    name="Pd $(sed -n 's/^pd_version=//p' "$3")"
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

check "named dravel~[v$version](Linux-amd64-32)(Windows-i386-32).dek" \
    test "$(basename "$dek")" = "dravel~[v$version](Linux-amd64-32)(Windows-i386-32).dek"
check ".dek.sha256 holds the package's SHA-256" \
    test "$(cat "$dek.sha256")" = "$(sha256sum "$dek" | cut -d' ' -f1)"
check ".dek.txt names the object" \
    test "$(cut -f1 "$dek.txt")" = "dravel~"
listing=$(unzip -Z1 "$dek" | sort | tr '\n' ' ')
check "one folder dravel~ with both binaries, the help patch, README and licence" \
    test "$listing" = "dravel~/ dravel~/LICENSE.txt dravel~/README.txt dravel~/dravel~-help.pd dravel~/dravel~.dll dravel~/dravel~.pd_linux "

mkdir -p "$tmp/externals"
unzip -q "$dek" -d "$tmp/externals"
check "the DLL imports and exports what it should" "$here/../win32/check_dll.sh" "$tmp/externals/dravel~/dravel~.dll"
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
# every version must take the one Linux binary in the package.
# shellcheck disable=SC2086
loaded=$(timeout 60 $runner "$pd" -nrt -nosound -nogui -noprefs -nostdpath -stderr -batch -verbose \
    -path "$tmp/externals" -open "$tmp/play.pd" 2>&1 | sed -n 's/^\(verbose([0-9]*): \)\{0,1\}tried \(.*\) and succeeded$/\2/p')
check "in $name, the binary loaded is dravel~/dravel~.pd_linux" \
    test "$loaded" = "$tmp/play.pd
$tmp/externals/dravel~/dravel~.pd_linux"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
