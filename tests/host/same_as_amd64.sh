#!/bin/sh
# A cross build's plug-in gives, bit for bit, the output that the amd64 Linux
# plug-in gives on the same input full of denormals (tests/host/denormal_run.cpp).
#   same_as_amd64.sh NATIVE_RUN NATIVE_PLUGIN RUN PLUGIN DIR [EMULATOR...]
set -eu
native_run=$1 native_plugin=$2 run=$3 plugin=$4 dir=$5
shift 5
mkdir -p "$dir"
"$native_run" "$native_plugin" "$dir/amd64.wav" "$dir/in.wav"
"$@" "$run" "$plugin" "$dir/target.wav" --input "$dir/in.wav"
cmp "$dir/amd64.wav" "$dir/target.wav"
echo "same output as on amd64 Linux"
