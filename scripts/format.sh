#!/usr/bin/env bash
# Formats the tracked C++ sources in place with clang-format 14 and the
# layout in .clang-format.
# Usage: format.sh           format every file below
#        format.sh --check   change nothing; list the files that are not
#                            formatted and exit 1 if there are any
# clang-format-14 comes with `scripts/setup.sh test`.
set -euo pipefail

mode=format
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: format.sh [--check]" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."

# Other versions lay some constructs out differently, so only 14 will do.
formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     [[ "$("$candidate" --version)" =~ version\ 14\. ]]; then
    formatter=$candidate
    break
  fi
done
if [[ -z "$formatter" ]]; then
  echo "format.sh: clang-format 14 not found (bash scripts/setup.sh test installs clang-format-14)" >&2
  exit 1
fi

# The files, in one place. Left out: the *.in templates, whose @NAME@
# placeholders are not C++ until CMake fills them in, and the golden wire
# bytes, which are recorded data.
sources() {
  git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp' \
    ':!:*.in' ':!:tests/types/wire_golden.h'
}

if [[ "$mode" == format ]]; then
  sources | xargs -0 -r -n 16 -P 4 "$formatter" -i --style=file
  exit 0
fi

# shellcheck disable=SC2016 # the quoted script expands in the inner sh
unformatted=$(sources | FORMATTER=$formatter xargs -0 -r -n 1 -P 4 sh -c \
  '"$FORMATTER" --style=file "$1" | cmp -s - "$1" || printf "%s\n" "$1"' sh | sort)
if [[ -n "$unformatted" ]]; then
  printf '%s\n' "$unformatted"
  echo "format.sh: $(wc -l <<<"$unformatted") file(s) not formatted; run bash scripts/format.sh" >&2
  exit 1
fi
echo "format.sh: all files formatted"
