#!/usr/bin/env bash
# Builds, once, a Debian 12 root holding 64-bit Wine with its 32-bit half, in
# which the shipping 32-bit programs run: this kernel executes no i386 code,
# so the root's i386 programs run under qemu's user-mode emulation, registered
# with binfmt_misc for the i386 ELF magic only. Cached outside the clone;
# prints the root's folder.
# The registration is left in place: it lets i386 programs, which this kernel
# refuses anyway, run under the root's qemu, and touches nothing else.
#   usage: build-i386-root.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${PATHMENDER_CACHE:-$HOME/.cache/pathmender}
mirror=http://deb.debian.org/debian
# Wine's X11 driver, fonts and TLS libraries that Debian only recommends, in both halves.
libraries="libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxfixes3 libxxf86vm1 libgnutls30"
i386_libraries=$(printf '%s:i386 ' $libraries)
packages="wine wine64 wine32:i386 fonts-wine fonts-dejavu-core $libraries $i386_libraries"
runner=$repo/tests/harness/in-i386-root
qemu=/usr/local/bin/qemu-i386
mkdir -p "$cache/logs"
log=$cache/logs/i386-root.log

# Registers the emulator at $1 for i386 programs, unless it already is.
register_binfmt() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-i386
  [ -f /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  if [ -f "$entry" ]; then
    grep -qx "interpreter $1" "$entry" && grep -qx 'flags: F' "$entry" && return 0
    echo -1 >"$entry"
  fi
  # F: the interpreter is opened now, so it is found from inside the root too.
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$1"':F' \
    >/proc/sys/fs/binfmt_misc/register
}

# Builds the root into $1 (output to the log); any failing step ends it.
build_root() {
  local into=$1
  debootstrap --variant=minbase bookworm "$into" "$mirror"
  cat >"$into/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
deb $mirror bookworm-backports main
SOURCES
  inside() { "$runner" "$into" env DEBIAN_FRONTEND=noninteractive "$@"; }
  inside apt-get update -qq
  # qemu 10 from bookworm-backports: bookworm's 7.2 spends about 70 s in mmap
  # calls before each 32-bit Wine process runs its first instruction. Only the
  # emulator's (static) file: the package's scripts would register every architecture.
  inside sh -ec 'mkdir /root/qemu && cd /root/qemu && apt-get download -qq qemu-user/bookworm-backports &&
    dpkg-deb -x qemu-user_*.deb . && cp usr/bin/qemu-i386 '"$qemu"' && cd / && rm -rf /root/qemu'
  register_binfmt "$into$qemu"
  inside dpkg --add-architecture i386
  inside apt-get update -qq
  inside apt-get install -y -qq --no-install-recommends $packages
  inside apt-get clean
}

# The root's folder names a digest of how it is built (comments aside), so a
# changed recipe builds a new one.
recipe=$( { declare -f build_root register_binfmt; echo "$mirror $qemu $packages"; } | sha256sum | cut -c1-12)
root=$cache/i386-root-$recipe

(
  flock 9
  if [ ! -f "$root/.built" ]; then
    echo "building the 32-bit Wine root (log: $log)" >&2
    rm -rf "$root.tmp" "$root"
    # In the background so that errexit holds inside it.
    build_root "$root.tmp" >"$log" 2>&1 &
    wait $! || { tail -n 30 "$log" >&2; echo "building the 32-bit Wine root failed" >&2; exit 1; }
    mv "$root.tmp" "$root"
    touch "$root/.built"
  fi
) 9>"$cache/.i386-root.lock"
register_binfmt "$root$qemu"
echo "$root"
