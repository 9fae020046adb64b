#!/bin/sh
# Every symbol the plug-in file needs from outside that is not versioned by the
# C library or the C++ runtime (GLIBC_*, GLIBCXX_*, CXXABI_*, GCC_*) is a host
# function listed in host/pd.def: no data symbol of Pd. A Pd built for several
# instances in one process (libpd) exports no "signal" or "bang" records, and a
# plug-in that referenced one would not load there. With PD, also that each is
# a function in that Pd binary.
#   tests/host/imports_test.sh PLUGIN PD_DEF [NM] [PD]   (NM: the target's nm)
set -eu
plugin=$1
def=$2
nm=${3:-nm}
pd=${4:-}
# The .def file's entries, without its comments, header lines and DATA entries.
listed=$(sed -e 's/;.*//' "$def" | awk 'NF == 1 && $1 != "EXPORTS" { print $1 }')
pd_functions=""
[ -n "$pd" ] && pd_functions=$("$nm" -D --defined-only "$pd" | awk '$2 == "T" { print $3 }')
status=0
count=0
for s in $("$nm" -D --undefined-only "$plugin" | awk '{ print $NF }'); do
    case $s in
        *@GLIBC_* | *@GLIBCXX_* | *@CXXABI_* | *@GCC_*) continue ;;
        # weak hooks of the compiler's start-up files, null when absent
        __gmon_start__ | _ITM_deregisterTMCloneTable | _ITM_registerTMCloneTable) continue ;;
    esac
    count=$((count + 1))
    if ! echo "$listed" | grep -qx "$s"; then
        echo "imported, not a host function in $def: $s"
        status=1
    elif [ -n "$pd" ] && ! echo "$pd_functions" | grep -qx "$s"; then
        echo "imported, not a function in $pd: $s"
        status=1
    fi
done
if [ "$count" -eq 0 ]; then
    echo "no host function imported: $plugin is not the plug-in"
    exit 1
fi
[ "$status" -eq 0 ] && echo "all $count host imports are functions listed in $def"
exit "$status"
