#!/usr/bin/env bash
# What a packager does: cmake -S . -B DIR && cmake --build DIR && cmake --install DIR,
# with no options, as on a machine without GoogleTest or Google Benchmark (their
# lookup is switched off). It must build only the plug-in, optimised, with no
# -Werror, and install it stripped beside its help patch.
#   tests/release/plain_build_test.sh DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$1
rm -rf "$dir"
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
failed=0
check() {  # what, then the command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else failed=$((failed + 1)); echo "FAILED: $what"; fi
}

cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$dir" -j"${DRAVEL_JOBS:-$(nproc)}" >/dev/null
DESTDIR="$dest" cmake --install "$dir" >/dev/null

lib=/usr/local/lib/pd-externals/dravel~
found=$(cd "$dest" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
check "installs the plug-in and its help patch, nothing else" \
    test "$found" = ".$lib/dravel~-help.pd .$lib/dravel~.pd_linux "
programs=$(find "$dir" -path "$dir/CMakeFiles" -prune -o -type f -perm -u+x -print | grep -v '\.pd_linux$' || true)
check "builds no tests or tools" test -z "$programs"
check "a release build" grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$dir/CMakeCache.txt"
flags=$(cat "$dir"/engine/CMakeFiles/dravel_engine.dir/flags.make "$dir"/host/CMakeFiles/dravel_host.dir/flags.make)
check "compiled optimised" grep -q -- ' -O[23s] ' <<<"$flags "
check "compiled without -Werror" test "$(grep -c -- -Werror <<<"$flags")" = 0
sections=$(readelf -S -W "$dest$lib/dravel~.pd_linux")
check "installed stripped: no symbol table, no debug information" \
    test "$(grep -cE '\.symtab|\.debug' <<<"$sections")" = 0
check "the setup function is still exported" \
    grep -qw dravel_tilde_setup <<<"$(readelf --dyn-syms -W "$dest$lib/dravel~.pd_linux")"
# The oldest glibc README.md's platform table and pd/README.txt promise: both
# name the same, and the binary needs no newer one
oldest_glibc() { { grep -o 'glibc [0-9][0-9.]* or later' "$1" || true; } | sed 's/^glibc \([0-9.]*\) or later$/\1/' | sort -u; }
promised=$(oldest_glibc README.md)
check "README.md names one oldest glibc (${promised:-none})" test "$(wc -w <<<"$promised")" = 1
check "pd/README.txt names the same" test "$(oldest_glibc pd/README.txt)" = "$promised"
no_newer() { [ -n "$2" ] && [ "$(printf '%s\n' "$1" "$2" | sort -V | tail -1)" = "$2" ]; }
glibc=$(objdump -T "$dest$lib/dravel~.pd_linux" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
check "needs glibc $glibc, no newer than the ${promised:-none} the READMEs name" no_newer "$glibc" "$promised"
[ "$failed" -eq 0 ]
