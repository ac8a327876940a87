#!/usr/bin/env bash
# Cross-builds the libraries Debian ships no MinGW build of (PCRE2, libcurl,
# minizip) and GoogleTest, as static libraries for one MinGW triplet.
# Results are cached outside the clone, one prefix per source version and
# triplet, so a second run only checks stamps.
#   usage: build-deps.sh i686|x86_64
# Prints nothing on success but the prefixes it made; logs go to the cache.
set -euo pipefail
arch=$1
triplet=$arch-w64-mingw32
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${PATHMENDER_CACHE:-$HOME/.cache/pathmender}
toolchain=$repo/cmake/toolchain-$arch.cmake
jobs=$(nproc)
mkdir -p "$cache/src" "$cache/$triplet" "$cache/logs"

# Debian's source version of a package in the release pocket, e.g. 10.42-1.
source_version() {
  apt-cache madison "$1" 2>/dev/null | awk -F' [|] ' '$3 ~ / bookworm\/main Sources$/ {gsub(/ /, "", $2); print $2; exit}'
}

# A short digest of its arguments' texts: part of every cache folder's name,
# so that a changed flag, patch or toolchain makes a new build instead of
# reusing a stale one.
digest() { printf '%s\n' "$@" | sha256sum | cut -c1-12; }

# Unpacks Debian's source package once and runs prepare_<pkg> on it, if
# defined, under the same lock (both triplets build at once); prints the
# folder, named after the version and what prepare_<pkg> does.
fetch_source() {
  local pkg=$1 ver
  ver=$(source_version "$pkg")
  [ -n "$ver" ] || { echo "no source package for $pkg (is deb-src enabled?)" >&2; exit 1; }
  local preparation=""
  if declare -F "prepare_$pkg" >/dev/null; then
    preparation=$(declare -f "prepare_$pkg"; cat "$here"/patches/"$pkg"-*.patch 2>/dev/null || true)
  fi
  local dir=$cache/src/$pkg-${ver//:/_}-$(digest "$preparation")
  (
    flock 9
    if [ ! -f "$dir/.unpacked" ]; then
      rm -rf "$dir.tmp" "$dir"
      mkdir -p "$dir.tmp"
      # The security pocket's source files are not served here; ask for the release.
      (cd "$dir.tmp" && apt-get source -qq "$pkg/bookworm" >"$cache/logs/fetch-$pkg.log" 2>&1)
      local top
      top=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      mv "$top" "$dir"
      rm -rf "$dir.tmp"
      if declare -F "prepare_$pkg" >/dev/null; then "prepare_$pkg" "$dir"; fi
      touch "$dir/.unpacked"
    fi
  ) 9>"$cache/src/.$pkg.lock"
  echo "$dir"
}

# cmake_install NAME SOURCEDIR VERSION [cmake args...]: configures, builds and
# installs into the cached prefix unless its stamp is there.
cmake_install() {
  local name=$1 srcdir=$2 ver=$3; shift 3
  local recipe
  recipe=$(digest "$srcdir" "$@" "$(cat "$toolchain" "$repo/cmake/MinGWToolchain.cmake")" \
    "$(cat "$srcdir/CMakeLists.txt" 2>/dev/null || true)")
  local prefix=$cache/$triplet/$name-${ver//:/_}-$recipe
  # Two set-ups at once (two clones) share the work folder: one builds, the other waits.
  mkdir -p "$cache/$triplet"
  (
    flock 9
    if [ ! -f "$prefix/.built" ]; then
      local work=$cache/build/$triplet/$name
      local log=$cache/logs/$triplet-$name.log
      rm -rf "$work" "$prefix"
      echo "building $name $ver for $triplet (log: $log)" >&2
      if ! { cmake -G Ninja -S "$srcdir" -B "$work" \
               -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" &&
             cmake --build "$work" -j "$jobs" &&
             cmake --install "$work"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "building $name for $triplet failed" >&2
        exit 1
      fi
      rm -rf "$work"
      touch "$prefix/.built"
    fi
  ) 9>"$cache/$triplet/.$name.lock" || exit 1
  echo "$prefix"
}

pcre2_src=$(fetch_source pcre2)
cmake_install pcre2 "$pcre2_src" "$(source_version pcre2)" \
  -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_BUILD_PCRE2_32=OFF \
  -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
  -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
  -DPCRE2_SUPPORT_LIBREADLINE=OFF

# minizip lives in zlib's source as contrib/minizip. Its unzip.c forces
# NOUNCRYPT on; a copy without that line reads encrypted entries back.
prepare_zlib() {
  sed -i '/^#ifndef NOUNCRYPT$/{N;/#define NOUNCRYPT/{N;d}}' "$1/contrib/minizip/unzip.c"
  if grep -q '#define NOUNCRYPT' "$1/contrib/minizip/unzip.c"; then
    echo "minizip: NOUNCRYPT is still forced on" >&2
    exit 1
  fi
}
zlib_src=$(fetch_source zlib)
zlib_ver=$(source_version zlib)
minizip_src=$zlib_src/contrib/minizip
cmake_install minizip "$here/minizip" "$zlib_ver" \
  -DMINIZIP_SOURCE_DIR="$minizip_src" -DZLIB_USE_STATIC_LIBS=ON

prepare_curl() {
  local p
  for p in "$here"/patches/curl-*.patch; do patch -d "$1" -p1 -s --no-backup-if-mismatch <"$p"; done
}
curl_src=$(fetch_source curl)
curl_off=()
# HTTP and everything only HTTP uses go; FTP and SMTP stay.
for proto in HTTP HTTP_AUTH ALTSVC HSTS COOKIES DOH DICT FILE GOPHER IMAP LDAP LDAPS MQTT POP3 RTSP SMB TELNET TFTP; do
  curl_off+=("-DCURL_DISABLE_$proto=ON")
done
cmake_install curl "$curl_src" "$(source_version curl)" "${curl_off[@]}" \
  -DCURL_DISABLE_FTP=OFF -DCURL_DISABLE_SMTP=OFF -DCURL_ENABLE_SSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_STATICLIB=ON \
  -DENABLE_UNICODE=ON

gtest_ver=$(dpkg-query -W -f='${Version}' googletest)
cmake_install googletest /usr/src/googletest "$gtest_ver" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
