#!/usr/bin/env bash
# The Windows installer under Wine, as a parent's PC runs it: /S installs
# into Program Files for all users, with the Start-menu entry pointing at
# the installed program, the uninstaller in Apps & features and the three
# firewall rules (Wine's netsh is a stub that only logs its arguments, so
# the test reads those); the installed program answers /health and starts
# the display installed beside it, writing none to the temporary folder; the
# uninstaller with /S removes the rules, files, shortcuts and registry key.
# An installer whose firewall command fails still installs.
#
# Usage (inside tests/windows/wine_env.sh run):
#   windows_installer_test.sh SETUP_EXE INSTALLER_NSI STAGE_DIR ICON WORK_DIR
set -euo pipefail

setup=$(readlink -f "$1")
nsi=$(readlink -f "$2")
stage=$(readlink -f "$3")
icon=$(readlink -f "$4")
work=$5
rm -rf "$work" && mkdir -p "$work"
work=$(readlink -f "$work")
source "$(dirname "$0")/../windows/host_test_lib.sh"
need_tools curl makensis strings pgrep

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/Gloamfin Kids Arena"
start_menu_link="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Gloamfin Kids Arena.lnk"
desktop_link="$drive_c/users/Public/Desktop/Gloamfin Kids Arena.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\GloamfinKidsArena'

# run_logged LOG EXE ARGS...: runs a Windows program with Wine's netsh stub
# logging its arguments into LOG.
run_logged() {
  local log=$1
  shift
  WINEDEBUG=fixme+netsh "$WINE64" "$@" 2>"$log"
}

# uninstall LOG: the uninstaller with /S. It runs from a copy of itself in
# the temporary folder and returns at once: wait until the folder is gone.
uninstall() {
  run_logged "$1" "$install_dir/uninstall.exe" /S || fail "uninstaller /S failed"
  for _ in $(seq 300); do
    [[ -e $install_dir ]] || return 0
    sleep 0.1
  done
  fail "Program Files still holds: $(ls -A "$install_dir")"
}

run_logged "$work/install.log" "$setup" /S || fail "installer /S exited $?"
for file in gloamfin-kids-arena.exe overlay.exe uninstall.exe; do
  [[ -f $install_dir/$file ]] || fail "not installed: $file"
done
cmp -s "$install_dir/overlay.exe" "$stage/overlay.exe" || fail "installed overlay.exe differs"
[[ -f $desktop_link ]] || fail "no desktop shortcut for all users"
[[ -f $start_menu_link ]] || fail "no Start-menu entry for all users"
target='C:\Program Files\Gloamfin Kids Arena\gloamfin-kids-arena.exe'
strings "$start_menu_link" | grep -qxF "$target" || fail "the Start-menu entry does not point at $target"
"$WINE64" reg query "$uninstall_key" >"$work/uninstall_key.txt" 2>/dev/null ||
  fail "no uninstaller in Apps & features"
grep -q 'UninstallString.*uninstall.exe' "$work/uninstall_key.txt" || fail "no UninstallString"

# One rule per port, inbound, for the installed program, private profile only.
for rule in "phone page)\" L\"dir=in\" L\"action=allow\" L\"program=$target\" L\"protocol=TCP\" L\"localport=47852\" L\"profile=private\"" \
            "game)\" L\"dir=in\" L\"action=allow\" L\"program=$target\" L\"protocol=TCP\" L\"localport=47851\" L\"profile=private\"" \
            "discovery)\" L\"dir=in\" L\"action=allow\" L\"program=$target\" L\"protocol=UDP\" L\"localport=47850\" L\"profile=private\""; do
  grep -F "L\"add\" L\"rule\" L\"name=Gloamfin Kids Arena ($rule" <<<"$(sed 's/\\\\/\\/g' "$work/install.log")" >/dev/null ||
    { cat "$work/install.log"; fail "firewall rule not added: $rule"; }
done

# The installed program, started as the Start-menu entry starts it.
port=$(free_port)
start_host "$install_dir/gloamfin-kids-arena.exe" -headless -port "$port" -udp-port "$(free_port)" \
  -web-port "$(free_port)"
wait_for_health "$port" "$host_pid"
grep -q '"ok":true' <<<"$health" || fail "the installed host did not answer /health"
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=""

# Started with its display, it runs the display installed beside it and
# writes none into the temporary folder.
display_pid=""
before_cleanup() { if [[ -n $display_pid ]]; then kill "$display_pid" 2>/dev/null || true; fi; }
start_host "$install_dir/gloamfin-kids-arena.exe" -port "$(free_port)" -udp-port "$(free_port)" \
  -web-port "$(free_port)"
for _ in $(seq 600); do
  display_pid=$(pgrep -f 'Gloamfin Kids Arena.overlay\.exe$' || true)
  [[ -n $display_pid ]] && break
  pgrep -f 'gloamfin_kids_overlay_' >/dev/null && fail "the display was started from the temporary folder"
  sleep 0.1
done
[[ -n $display_pid ]] || fail "no display started from the install folder"
echo "display: $(ps -o args= -p "$display_pid")"
written=$(find "$drive_c/users" -name 'gloamfin_kids_overlay_*')
[[ -z $written ]] || fail "the display was written to the temporary folder: $written"
kill "$host_pid" "$display_pid"
wait "$host_pid" 2>/dev/null || true
host_pid="" display_pid=""

uninstall "$work/uninstall.log"
for what in "phone page" game discovery; do
  grep -qF "L\"delete\" L\"rule\" L\"name=Gloamfin Kids Arena ($what)\"" "$work/uninstall.log" ||
    fail "firewall rule not removed: $what"
done
[[ ! -e $start_menu_link && ! -e $desktop_link ]] || fail "shortcuts left after uninstall"
"$WINE64" reg query "$uninstall_key" >/dev/null 2>&1 && fail "Apps & features entry left"

# A firewall command that fails must leave a whole install behind.
makensis -V1 -DVERSION=0.0.0 -DSTAGE="$stage" -DICON="$icon" -DOUTFILE="$work/setup-no-firewall.exe" \
  '-DNETSH=$SYSDIR\no-such-netsh.exe' "$nsi" || fail "makensis failed"
"$WINE64" "$work/setup-no-firewall.exe" /S || fail "install with a failing firewall command exited $?"
[[ -f $install_dir/gloamfin-kids-arena.exe && -f $install_dir/uninstall.exe ]] ||
  fail "a failing firewall command left the install incomplete"
uninstall "$work/uninstall-no-firewall.log"
echo "PASS"
