# Builds bench/insn_count.c into DIR/libinsn_count.so against the plug-in header
# of the qemu installed, from its Debian source package (apt with a private
# state). Sourced by bench/arm-counts.sh and bench/macos-arm-counts.sh, after
# scripts/deps.sh and scripts/private_apt.sh; needs qemu-user and dpkg-dev.
#   dravel_insn_count_plugin DIR
dravel_insn_count_plugin() {
    local b=$1 keyring=/usr/share/keyrings/debian-archive-keyring.gpg qemu_version source_version
    qemu_version=$(dpkg-query -W -f='${Version}' qemu-user)
    source_version=${qemu_version%+b[0-9]*}  # a binary-only rebuild has its source's version
    if [ ! -f "$b/qemu-plugin/done" ] || [ "$(cat "$b/qemu-plugin/done")" != "$source_version" ]; then
        echo "qemu $source_version source: the plug-in header" >&2
        rm -rf "$b/qemu-plugin"
        mkdir -p "$b/qemu-plugin/download"
        dravel_private_apt "$b/qemu-plugin/apt" amd64 "deb-src [signed-by=$keyring] $(dravel_debian_mirror) bookworm main"
        (cd "$b/qemu-plugin/download" && apt-get -q source --download-only "qemu=$source_version" \
            >"$b/qemu-plugin/source.log" 2>&1) || { cat "$b/qemu-plugin/source.log" >&2; exit 1; }
        dpkg-source -q -x "$b"/qemu-plugin/download/qemu_*.dsc "$b/qemu-plugin/tree" >"$b/qemu-plugin/unpack.log" 2>&1 ||
            { cat "$b/qemu-plugin/unpack.log" >&2; exit 1; }
        cp "$b/qemu-plugin/tree/include/qemu/qemu-plugin.h" "$b/qemu-plugin/"
        rm -rf "$b/qemu-plugin/tree" "$b/qemu-plugin/download" "$b/qemu-plugin/apt"
        echo "$source_version" > "$b/qemu-plugin/done"
    fi
    gcc -O2 -Wall -Wextra -Werror -shared -fPIC -I "$b/qemu-plugin" -o "$b/libinsn_count.so" bench/insn_count.c
}
