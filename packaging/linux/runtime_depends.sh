#!/usr/bin/env bash
# Writes the Debian runtime dependencies of the given programs, as
# dpkg-shlibdeps computes them, into OUT (one line, a Depends value). The
# host carries the display program inside itself, so both are given: the
# display's libraries (cairo, X11, fontconfig ...) are invisible in the
# host's own ELF headers.
# Usage: runtime_depends.sh OUT PROGRAM...
set -euo pipefail
out=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: gloamfin-kids-arena\n\nPackage: gloamfin-kids-arena\nArchitecture: any\n' \
  >"$work/debian/control"
programs=()
for program in "$@"; do programs+=("-e$(readlink -f "$program")"); done
# It warns that the files are not yet in a package's folder: they are
# read where they were built.
line=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null)
[[ $line == shlibs:Depends=* ]] || { echo "runtime_depends: dpkg-shlibdeps said '$line'" >&2; exit 1; }
echo "${line#shlibs:Depends=}" >"$out"
