# shellcheck shell=bash
# apt with a private state: its own sources, lists and cache, no dpkg status,
# none of the machine's update hooks; the archive is the machine's own Debian
# mirror. Sourced by scripts/sysroot and scripts/libpd; nothing on the machine
# changes.

# The first Debian archive the machine's sources name (deb822 or one-line form),
# not its security archive.
dravel_debian_mirror() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        uri=$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" |
            grep -v -- '-security' | grep '/debian/\?$' | head -n 1 || true)
        [ -n "$uri" ] && { echo "$uri"; return; }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        uri=$(sed -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" { print $2 }' |
            grep -v -- '-security' | grep '/debian/\?$' | head -n 1 || true)
        [ -n "$uri" ] && { echo "$uri"; return; }
    done
    echo "http://deb.debian.org/debian"
}

# dravel_private_apt STATE ARCH SOURCES_LINE: a fresh state in STATE whose one
# source is SOURCES_LINE ("deb ..." or "deb-src ..."), updated; apt-get then
# uses it (APT_CONFIG is exported).
dravel_private_apt() {
    local state=$1 arch=$2 line=$3
    rm -rf "$state"
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
    echo "$line" > "$state/sources.list"
    # Read after the machine's apt.conf.d (APT_CONFIG names the main file), so the
    # hooks that would touch the machine's caches on an update are cleared.
    cat > "$state/apt.conf" <<EOF
Dir::Etc::main "$state/late.conf";
EOF
    cat > "$state/late.conf" <<EOF
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
#clear DPkg::Pre-Invoke;
#clear DPkg::Post-Invoke;
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
Dir::Etc::sourcelist "$state/sources.list";
Dir::Etc::sourceparts "$state/parts";
Dir::Etc::preferences "$state/parts/none";
Dir::Etc::preferencesparts "$state/parts";
Dir::State::Lists "$state/lists";
Dir::State::status "/dev/null";
Dir::State::extended_states "$state/extended_states";
Dir::Cache "$state/cache";
Dir::Cache::archives "$state/cache/archives";
Dir::Log "$state/log";
EOF
    export APT_CONFIG=$state/apt.conf
    apt-get -q update >"$state/update.log" 2>&1 || { cat "$state/update.log" >&2; return 1; }
}
