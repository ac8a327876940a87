#!/usr/bin/env bash
# Installs what building and testing Pathmender needs on Debian 12, builds the
# cross-built dependencies (cached outside the clone) and both programs:
# build/i686 (the shipping 32-bit pathmender.exe) and build/x86_64 (the one
# Wine runs here). Safe to run again: finished steps are skipped.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi

packages=(
  cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  libz-mingw-w64-dev googletest nlohmann-json3-dev dpkg-dev patch
  wine wine64 fonts-wine xvfb xauth x11-utils imagemagick
  python3-pyftpdlib python3-aiosmtpd unzip librsvg2-bin xdotool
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

# Both triplets' dependencies at once: most of their time is single-threaded configure checks.
logs=$(mktemp -d)
for arch in x86_64 i686; do
  "$repo/scripts/deps/build-deps.sh" "$arch" >"$logs/$arch.prefixes" 2>"$logs/$arch.err" &
  echo $! >"$logs/$arch.pid"
done
for arch in x86_64 i686; do
  if ! wait "$(cat "$logs/$arch.pid")"; then
    cat "$logs/$arch.err" >&2
    exit 1
  fi
done

for arch in x86_64 i686; do
  prefixes=$(paste -sd ';' "$logs/$arch.prefixes")
  cmake -G Ninja -S "$repo" -B "$repo/build/$arch" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$arch.cmake" \
    -DPATHMENDER_DEPS_PREFIXES="$prefixes" >"$logs/$arch.configure" 2>&1 || { cat "$logs/$arch.configure" >&2; exit 1; }
  cmake --build "$repo/build/$arch"
done
rm -rf "$logs"
