#!/bin/sh
# The Windows plug-in (dravel~.dll, dravel~.m_amd64) names itself, exports its
# setup function under the plain name, and imports from pd.dll, KERNEL32.dll and
# msvcrt.dll only. Usage: check_dll.sh OBJDUMP FILE (the target's objdump).
set -eu
objdump=$1 file=$2
dump=$("$objdump" -p "$file")
imports=$(printf '%s\n' "$dump" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
name=$(printf '%s\n' "$dump" | sed -n 's/^Name[[:space:]]*[0-9a-f]* //p')
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\t\[ *[0-9]*\] //p' | tr '\n' ' ')
status=0
[ "$imports" = "KERNEL32.dll msvcrt.dll pd.dll " ] || { echo "imports: $imports"; status=1; }
[ "$name" = "$(basename "$file")" ] || { echo "export directory name: $name"; status=1; }
[ "$exports" = "dravel_tilde_setup " ] || { echo "exports: $exports"; status=1; }
[ $status -eq 0 ] && echo "imports: $imports; name: $name; exports: $exports"
exit $status
