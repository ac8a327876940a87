#!/usr/bin/env bash
# Installs what building and testing Pathmender needs on Debian 12, builds the
# cross-built dependencies and the root of 32-bit Wine (both cached outside
# the clone) and both programs: build/i686 (the shipping 32-bit
# pathmender.exe, run by the 32-bit Wine of that root) and build/x86_64 (run
# by the host's 64-bit Wine). Safe to run again: finished steps are skipped.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi

packages=(
  cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  libz-mingw-w64-dev googletest nlohmann-json3-dev dpkg-dev patch
  wine wine64 fonts-wine xvfb xauth x11-utils imagemagick
  python3-pyftpdlib python3-aiosmtpd unzip librsvg2-bin xdotool debootstrap
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Debian's sources of PCRE2, curl and zlib (for minizip) are cross-built here.
src_list=/etc/apt/sources.list.d/pathmender-src.sources
if [ ! -f "$src_list" ]; then
  cat >"$src_list" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
if [ ${#missing[@]} -gt 0 ] || ! apt-cache madison pcre2 2>/dev/null | grep -q 'bookworm/main Sources'; then
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Both triplets' dependencies and the 32-bit Wine root at once: most of their
# time is single-threaded configure checks and downloads.
logs=$(mktemp -d)
for arch in x86_64 i686; do
  "$repo/scripts/deps/build-deps.sh" "$arch" >"$logs/$arch.prefixes" 2>"$logs/$arch.err" &
  echo $! >"$logs/$arch.pid"
done
"$repo/scripts/deps/build-i386-root.sh" >"$logs/root" 2>"$logs/root.err" &
echo $! >"$logs/root.pid"
for job in x86_64 i686 root; do
  if ! wait "$(cat "$logs/$job.pid")"; then
    cat "$logs/$job.err" >&2
    exit 1
  fi
done
i386_root=$(cat "$logs/root")

for arch in x86_64 i686; do
  prefixes=$(paste -sd ';' "$logs/$arch.prefixes")
  cmake -G Ninja -S "$repo" -B "$repo/build/$arch" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$arch.cmake" \
    -DPATHMENDER_DEPS_PREFIXES="$prefixes" -DPATHMENDER_I386_ROOT="$i386_root" \
    >"$logs/$arch.configure" 2>&1 || { cat "$logs/$arch.configure" >&2; exit 1; }
  cmake --build "$repo/build/$arch"
done
rm -rf "$logs"
# One CTest run over both builds (scripts/test.sh); each build's tests carry its label.
printf 'subdirs("x86_64" "i686")\n' >"$repo/build/CTestTestfile.cmake"
