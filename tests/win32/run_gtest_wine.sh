#!/bin/sh
# A GoogleTest program under wine, in the build tree's wine prefix. WINE names
# the loader (wine64 for x86-64 programs). Its summary is checked as well as its
# status: a program that wine cannot start prints none.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
out=$("${WINE:-wine}" "$@" 2>&1) || status=$?
printf '%s\n' "$out"
[ $status -eq 0 ] || exit $status
printf '%s\n' "$out" | grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' || { echo "no passing summary"; exit 1; }
if printf '%s\n' "$out" | grep -q '^\[  FAILED  \]'; then exit 1; fi
