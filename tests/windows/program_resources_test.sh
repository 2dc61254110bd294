#!/usr/bin/env bash
# Both Windows programs describe themselves as Windows shows it (file
# properties, Task Manager, the firewall prompt): the version resource in
# each one's own resource section names the product, the program and the
# version the host prints for -version.
#
# Usage (inside wine_env.sh run): program_resources_test.sh HOST_EXE OVERLAY_EXE WORK_DIR
set -euo pipefail

host_exe=$1
overlay_exe=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/host_test_lib.sh"
objcopy=x86_64-w64-mingw32-objcopy
need_tools "$objcopy" strings

version_line=$("$WINE64" "$host_exe" -version | tr -d '\r') || fail "-version failed"
version=${version_line#gloamfin-kids-arena }
[[ $version_line == "gloamfin-kids-arena $version" && -n $version ]] ||
  fail "-version printed '$version_line'"

# value FILE KEY: the string after KEY in FILE's version resource.
value() {
  "$objcopy" -O binary --only-section=.rsrc "$1" "$work/rsrc.bin"
  strings -el "$work/rsrc.bin" | grep -A1 -x "$2" | sed -n 2p
}

for check in "$host_exe|Gloamfin Kids Arena (game host)|gloamfin-kids-arena.exe" \
             "$overlay_exe|Gloamfin Kids Arena (display)|overlay.exe"; do
  IFS='|' read -r exe description file_name <<<"$check"
  for pair in "ProductName=Gloamfin Kids Arena" "FileDescription=$description" \
              "FileVersion=$version" "ProductVersion=$version" "OriginalFilename=$file_name"; do
    got=$(value "$exe" "${pair%%=*}")
    [[ $got == "${pair#*=}" ]] || fail "$(basename "$exe"): ${pair%%=*} is '$got', not '${pair#*=}'"
  done
  echo "$(basename "$exe"): $description $version"
done
echo "PASS"
