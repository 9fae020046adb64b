#!/bin/sh
# The Linux build of the plug-in with the Windows mathematics writes inputs and
# its outputs; the Windows runner, under wine, loads the Windows plug-in and
# compares. One wine prefix per build tree; WINE names the loader (wine64 for
# the x86-64 build).
set -eu
reference=$1 linux_plugin=$2 runner=$3 dll=$4 dir=$5 faulty=$6
mkdir -p "$dir/reference"
"$reference" "$linux_plugin" "$dir/reference"
export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cd "$(dirname "$runner")"
"${WINE:-wine}" "$runner" "$(winepath -w "$dll" 2>/dev/null)" "$(winepath -w "$dir/reference" 2>/dev/null)"
"${WINE:-wine}" "$runner" faults "$(winepath -w "$faulty" 2>/dev/null)"
