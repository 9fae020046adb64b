#!/bin/sh
# The macOS slice gives the Linux build's bytes (the plug-in with the same
# mathematics, tests/via_double): the scenarios' audio and console lines, in
# the mode set at load and in the default mode. The Linux side runs natively;
# the Mach-O side through our loader, under EMULATOR... when given.
#   same_as_linux.sh LINUX_RUNNER LINUX_PLUGIN MACHO_RUNNER FAT_FILE OUT_DIR [EMULATOR...]
set -eu
linux_runner=$1 linux_plugin=$2 macho_runner=$3 fat=$4 out=$5
shift 5
status=0
for mode in loaded default; do
    rm -rf "${out:?}/$mode" && mkdir -p "$out/$mode/linux" "$out/$mode/macos"
    "$linux_runner" "$linux_plugin" "$out/$mode/linux" "$mode"
    "$@" "$macho_runner" "$fat" "$out/$mode/macos" "$mode"
    for f in "$out/$mode/linux"/*; do
        name=$(basename "$f")
        if cmp -s "$f" "$out/$mode/macos/$name"; then
            echo "ok: $mode mode, $name: the same bytes"
        else
            echo "FAILED: $mode mode, $name differs from the Linux build's"
            status=1
        fi
    done
done
exit $status
