#!/bin/sh
# The armhf plug-in runs on processors without NEON (VFPv3-D16): NEON code may
# be only in the functions chosen where AT_HWCAP has it (chunk_ops::neon, from
# engine/armhf/element_loops_neon.cpp, and the *_neon variants of
# engine/vmath/neon_armv7.cpp). Lists any other function that holds a
# NEON instruction, and fails then: one with a quad register or d16-d31 (which
# VFPv3-D16 lacks), or a NEON-only mnemonic.
#   neon_confined.sh OBJDUMP BINARY
set -eu
"$1" -d --no-show-raw-insn "$2" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
    /^ *[0-9a-f]+:\t/ {
        insn = $0
        sub(/^ *[0-9a-f]+:\t/, "", insn)
        sub(/[ \t]*[@;].*$/, "", insn)  # the comment
        mnemonic = insn
        sub(/[ \t].*$/, "", mnemonic)
        neon = insn ~ /[ \t,{\[-](q[0-9]|q1[0-5]|d1[6-9]|d2[0-9]|d3[01])([^0-9]|$)/ ||
               mnemonic ~ /^v(ld[1-4]|st[1-4]|dup|orr|orn|and|eor|bic|bsl|bit|bif|mvn|pmax|pmin|padd|zip|uzp|trn|ext|rev|tbl|tbx|shl|shr|sra|rshr|cgt|cge|ceq|clt|cle|tst|max|min|abd|rec|rsq|cnt|clz|cls|swp)/ ||
               mnemonic ~ /^v(movl|movn|qmovn|mov)\.[ius]/
        if (neon && fn !~ /^<_ZN9chunk_ops4neon/ && fn !~ /^<_ZN12dravel_vmath[0-9]+[a-z0-9_]+_neonE/) { bad[fn] = insn }
    }
    END {
        n = 0
        for (f in bad) { print "NEON outside its loops: " f " " bad[f]; n++ }
        exit n > 0
    }'
