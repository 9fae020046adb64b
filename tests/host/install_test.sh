#!/bin/sh
# cmake --install puts one folder dravel~ with the plug-in and its help patch
# under PDLIBDIR, below DESTDIR.
#   tests/host/install_test.sh BUILD_DIR PDLIBDIR PLUGIN_FILE_NAME
set -eu
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$1" >/dev/null
found=$(cd "$dest" && find . -type f | sort | tr '\n' ' ')
want="./${2#/}/dravel~/dravel~-help.pd ./${2#/}/dravel~/$3 "
[ "$found" = "$want" ] || { echo "installed: $found"; echo "expected: $want"; exit 1; }
echo "installed: $found"
