#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds no error, it depends
# on the libraries of the display the host carries, it installs
# with dpkg, the program in /usr/bin tells its version and, started
# headless, answers /health; removing it leaves none of its files.
# Installs into this system: run as root on a machine where the game is
# not installed otherwise (CI).
#
# Usage: debian_package_test.sh PACKAGE.deb VERSION WORK_DIR
set -euo pipefail

deb=$(readlink -f "$1")
version=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/../support/host_scripts.sh"
need_tools lintian curl dpkg-deb

host_pid=""
cleanup() {
  [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null
  wait 2>/dev/null || true
  if dpkg-query -W -f='${Status}' gloamfin-kids-arena 2>/dev/null | grep -q "ok installed"; then
    dpkg -r gloamfin-kids-arena >/dev/null || true
  fi
}
trap cleanup EXIT

# Errors fail; warnings and notes are shown (each is explained in README).
lintian --no-cfg --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" \
  | tee "$work/lintian.txt" || true
[[ ${PIPESTATUS[0]} == 0 ]] || fail "lintian reports errors"

# The display the host carries draws with cairo on X11: a machine without
# the build packages gets those libraries only through the package's
# dependencies (this machine has them anyway).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libcairo2 libx11-6 libxfixes3 libfontconfig1 libqrencode4 libboost-json1.81.0; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "the package does not depend on $library"
done

if dpkg-query -W -f='${Status}' gloamfin-kids-arena 2>/dev/null | grep -q "ok installed"; then
  fail "gloamfin-kids-arena is already installed here: the test would remove it"
fi
# Another dpkg run of this machine may hold the lock for a while.
for _ in $(seq 120); do
  dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 && break
  grep -q "lock" "$work/dpkg-install.log" || { cat "$work/dpkg-install.log"; fail "dpkg -i failed"; }
  sleep 1
done
dpkg-query -W -f='${Status}' gloamfin-kids-arena | grep -q "ok installed" || fail "not installed"

[[ $(command -v gloamfin-kids-arena) == /usr/bin/gloamfin-kids-arena ]] ||
  fail "the program is not at /usr/bin/gloamfin-kids-arena"
got=$(gloamfin-kids-arena -version) || fail "-version did not exit 0"
[[ $got == "gloamfin-kids-arena $version" ]] || fail "-version printed '$got'"

# The desktop entry's command, headless.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.gloamfin.KidsArena.desktop | head -n 1)
[[ $exec_line == gloamfin-kids-arena ]] || fail "the desktop entry runs '$exec_line'"
port=$(free_port)
"$exec_line" -headless -port "$port" -udp-port "$(free_port)" -web-port "$(free_port)" \
  >"$work/host.log" 2>&1 &
host_pid=$!
wait_for_health "$port" "$host_pid"
grep -q '"ok":true' <<<"$health" || fail "/health did not answer ok"
kill "$host_pid"
wait "$host_pid" || true
host_pid=""

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' >"$work/files.txt"
for _ in $(seq 120); do
  dpkg -r gloamfin-kids-arena >"$work/dpkg-remove.log" 2>&1 && break
  grep -q "lock" "$work/dpkg-remove.log" || { cat "$work/dpkg-remove.log"; fail "dpkg -r failed"; }
  sleep 1
done
left=()
while read -r path; do
  path=${path%/}
  [[ -z $path ]] && continue
  # Shared folders such as /usr/bin stay; anything of the game's own must go.
  if [[ -e $path && ( ! -d $path || $path == *gloamfin* ) ]]; then left+=("$path"); fi
done <"$work/files.txt"
((${#left[@]} == 0)) || fail "left after dpkg -r: ${left[*]}"
echo "PASS"
