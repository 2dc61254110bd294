#!/usr/bin/env bash
# Cross-builds the display's drawing libraries (zlib, libpng, FreeType,
# pixman, cairo), its QR encoder (libqrencode) and its sound output (OpenAL
# Soft) for 64-bit Windows from Debian's own source packages, the
# same versions as the Linux libraries installed here, as static libraries.
# The result lands in a cache outside the build tree, keyed by the versions,
# the compiler and this script, and is reused while none of them changes.
# Prints the prefix (include/, lib/, lib/pkgconfig/) on its last line.
# Usage: windows-deps.sh          (GKA_WINDOWS_DEPS_CACHE overrides the cache root)
set -euo pipefail

host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
jobs=$(nproc)
script=$(readlink -f "$0")

# Source package <- installed binary package whose source version we build.
sources=(zlib:zlib1g libpng1.6:libpng16-16 freetype:libfreetype6 pixman:libpixman-1-0 cairo:libcairo2
  qrencode:libqrencode4 openal-soft:libopenal1)

key_text=$(
  cat "$script"
  "$cc" --version | head -n 1
  dpkg-query -W -f='${Version}\n' mingw-w64-x86-64-dev
  for entry in "${sources[@]}"; do
    dpkg-query -W -f='${source:Package}=${source:Version}\n' "${entry#*:}"
  done
)
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-16)
cache_root=${GKA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/gloamfin-windows-deps}
prefix=$cache_root/$key

if [[ -f $prefix/.complete ]]; then
  echo "windows-deps: reusing $prefix" >&2
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
# One build at a time; a second caller waits and then reuses the first's result.
exec 9>"$cache_root/.lock"
flock 9
if [[ -f $prefix/.complete ]]; then
  echo "windows-deps: reusing $prefix" >&2
  echo "$prefix"
  exit 0
fi
work=$(mktemp -d "$cache_root/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The libraries' pkg-config files name their prefix, so build in place; the
# mark written last says the build is whole.
stage=$prefix
rm -rf "$stage"
mkdir -p "$stage"

# apt-get source needs deb-src entries, which the system's lists lack: give
# apt a sources folder and lists of its own so the system's stay untouched.
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial"
cat >"$work/apt/sources.list.d/gka-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-q -o "Dir::Etc::sourcelist=/dev/null" -o "Dir::Etc::sourceparts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update >"$work/apt-update.log" 2>&1 || {
  cat "$work/apt-update.log" >&2; exit 1; }

# Debian's patches leave autotools inputs newer than their outputs, and make
# would then ask for automake; the shipped outputs serve as they are.
settle_autotools() {
  local tree=$1
  find "$tree" -name aclocal.m4 -exec touch {} +
  sleep 1
  find "$tree" \( -name configure -o -name config.h.in -o -name Makefile.in \) -exec touch {} +
}

fetch() {  # fetch SOURCE=VERSION: unpack into $work/src/SOURCE
  local spec=$1 name=${1%%=*}
  mkdir -p "$work/dl/$name"
  # The installed version first; a mirror that has moved on to a newer
  # revision of the same release serves that one, Debian's patches and all.
  # A Debian diff that is gone from the mirror leaves the upstream tarball.
  local try
  for try in "$spec" "$name" "--tar-only $spec" "--tar-only $name"; do
    # shellcheck disable=SC2086
    (cd "$work/dl/$name" && apt-get "${apt_opts[@]}" source --download-only $try) \
      >>"$work/dl/$name.log" 2>&1 && break
    rm -f "$work/dl/$name"/*
  done
  ls "$work/dl/$name"/*.orig.tar.* >/dev/null 2>&1 || {
    cat "$work/dl/$name.log" >&2; echo "windows-deps: no source for $spec" >&2; return 1; }
  echo "windows-deps: fetched $(cd "$work/dl/$name" && ls)" >&2
  mkdir -p "$work/src/$name"
  local dsc
  dsc=$(ls "$work/dl/$name"/*.dsc 2>/dev/null | head -n 1 || true)
  if [[ -n $dsc ]] && dpkg-source --no-check -x "$dsc" "$work/src/$name/tree" >/dev/null 2>&1; then
    settle_autotools "$work/src/$name/tree"
    return
  fi
  rm -rf "$work/src/$name/tree"
  tar -xf "$(ls "$work/dl/$name"/*.orig.tar.* | head -n 1)" -C "$work/src/$name"
  mv "$work/src/$name"/*/ "$work/src/$name/tree"
}

fetches=()
for entry in "${sources[@]}"; do
  fetch "$(dpkg-query -W -f='${source:Package}=${source:Version}' "${entry#*:}")" &
  fetches+=($!)
done
for pid in "${fetches[@]}"; do wait "$pid"; done

export PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig PKG_CONFIG_PATH=
export CPPFLAGS="-I$stage/include" LDFLAGS="-L$stage/lib"
export CFLAGS="-O2" CXXFLAGS="-O2"
conf=(--host=$host --prefix="$stage" --disable-shared --enable-static --disable-dependency-tracking
  CC="$cc" CXX="$cxx")

build_zlib() {
  cd "$work/src/zlib/tree"
  CHOST=$host CC=$cc AR=$host-ar RANLIB=$host-ranlib ./configure --static --prefix="$stage"
  make -j"$jobs" libz.a
  make install
}
build_libpng() {
  cd "$work/src/libpng1.6/tree"
  ./configure "${conf[@]}" --disable-tools --without-binconfigs
  make -j"$jobs"
  make install
}
build_freetype() {
  cd "$work/src/freetype/tree"
  ./configure "${conf[@]}" --with-zlib=yes --with-png=no --with-bzip2=no \
    --with-harfbuzz=no --with-brotli=no
  make -j"$jobs"
  make install
}
build_pixman() {
  cd "$work/src/pixman/tree"
  ./configure "${conf[@]}" --disable-gtk --disable-libpng --disable-openmp
  make -j"$jobs" -C pixman
  make -C pixman install
  make install-pkgconfigDATA
}
build_cairo() {
  cd "$work/src/cairo/tree"
  # cairo's build turns on FORTIFY, whose checks live in libssp on mingw.
  ./configure "${conf[@]}" --enable-win32 --enable-ft --enable-png --enable-fc=no \
    --enable-xlib=no --enable-xcb=no --enable-gobject=no --enable-interpreter=no \
    --enable-trace=no --enable-script=no --enable-ps=no --enable-pdf=no --enable-svg=no \
    LIBS="-lssp"
  make -j"$jobs" -C src
  make -C src install
}
build_qrencode() {
  cd "$work/src/qrencode/tree"
  ./configure "${conf[@]}" --without-tools --without-tests
  make -j"$jobs" libqrencode.la
  make install-libLTLIBRARIES install-includeHEADERS install-pkgconfigDATA
}

build_openal() {
  cd "$work/src/openal-soft/tree"
  # Its headers declare arrays without extern, which g++ 12's default
  # -fno-common turns into duplicate symbols. HRTF stays off in the
  # display, so no HRTF data is carried.
  cmake -S . -B build -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_RC_COMPILER=$host-windres \
    -DCMAKE_FIND_ROOT_PATH="/usr/$host" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-fcommon" -DCMAKE_INSTALL_PREFIX="$stage" \
    -DLIBTYPE=STATIC -DALSOFT_UTILS=OFF -DALSOFT_NO_CONFIG_UTIL=ON -DALSOFT_EXAMPLES=OFF \
    -DALSOFT_TESTS=OFF -DALSOFT_CONFIG=OFF -DALSOFT_HRTF_DEFS=OFF -DALSOFT_AMBDEC_PRESETS=OFF \
    -DALSOFT_EMBED_HRTF_DATA=OFF
  cmake --build build -j"$jobs"
  cmake --install build
}

build() {  # build LIB...: one after another, each with its own log
  local lib
  for lib in "$@"; do
    echo "windows-deps: building $lib" >&2
    if ! (build_$lib) >"$work/build-$lib.log" 2>&1; then
      tail -n 40 "$work/build-$lib.log" >&2
      echo "windows-deps: building $lib failed" >&2
      return 1
    fi
  done
}
# Configure scripts run on one core: the libraries that do not need each
# other build side by side; cairo needs them all.
build zlib libpng freetype & chain=$!
build pixman qrencode & other=$!
build openal & sound=$!
status=0
wait "$chain" || status=1
wait "$other" || status=1
wait "$sound" || status=1
((status == 0)) && build cairo || exit 1

printf '%s\n' "$key_text" >"$stage/.key"
touch "$stage/.complete"
echo "windows-deps: built $prefix" >&2
echo "$prefix"
