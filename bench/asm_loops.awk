# The innermost loops of a compiler's assembly (gcc -S -g) that hold a given
# source line and call nothing: a loop is the code from a label to a later branch back to it, and
# a line belongs to it where a .loc inside names it. Each loop that holds the
# line and holds no smaller such loop is printed once (a function inlined in
# several places gives one copy each; identical copies print once), its
# instructions only, in a block that starts with "## loop N INSTRUCTIONS" and
# ends with "## end". bench/arm-counts.sh gives these blocks to llvm-mca.
#   awk -v file=chunk_ops.h -v line=64 -f bench/asm_loops.awk dravel_compute.s
# The straight path from the label to the back branch is what is printed: code
# the compiler placed out of line (a rare arm of a branch) is not in it.
function basename(p) { sub(/.*\//, "", p); gsub(/"/, "", p); return p }
BEGIN { n = 0; cur = "" }
$1 == ".file" && $2 ~ /^[0-9]+$/ {
    files[$2] = basename($NF)
    next
}
$1 == ".loc" {
    cur = files[$2] ":" $3
    next
}
/^[.A-Za-z_$][^ \t]*:$/ {
    lab = $1
    sub(/:$/, "", lab)
    label_at[lab] = n
    next
}
/^[ \t]+[a-z]/ && $1 !~ /^\./ {
    n++
    text[n] = $0
    loc[n] = cur
    mnem = $1
    call[n] = mnem ~ /^(bl|blr|blx)$/
    last = $NF
    # a conditional branch to a label before it: the end of a loop (an
    # unconditional one back is where code placed out of line rejoins)
    if (mnem ~ /^(b\.[a-z]+|b[a-z][a-z](\.w|\.n)?|cbn?z|tbn?z)$/ && last ~ /^\.L/ && (last in label_at)) {
        loops++
        from[loops] = label_at[last] + 1
        to[loops] = n
    }
}
END {
    want = file ":" line
    for (k = 1; k <= loops; k++) {
        has[k] = 0
        for (i = from[k]; i <= to[k]; i++) if (loc[i] == want) has[k] = 1
        # a loop with a call in it is not one of the element-wise loops
        for (i = from[k]; i <= to[k]; i++) if (call[i]) has[k] = 0
    }
    printed = 0
    for (k = 1; k <= loops; k++) {
        if (!has[k]) continue
        inner = 0
        for (j = 1; j <= loops; j++) {
            if (j != k && has[j] && from[j] >= from[k] && to[j] <= to[k] && (to[j] - from[j]) < (to[k] - from[k])) { inner = 1; break }
        }
        if (inner) continue
        body = ""
        for (i = from[k]; i <= to[k]; i++) body = body text[i] "\n"
        if (body in seen) continue
        seen[body] = 1
        printed++
        print "## loop " printed " " (to[k] - from[k] + 1)
        printf "%s", body
        print "## end"
    }
}
