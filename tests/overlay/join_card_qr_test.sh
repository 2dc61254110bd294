#!/usr/bin/env bash
# The QR codes the display draws, the card's and the small one of a match,
# decode to the address the host logs.
# Starts the real host, reads its join line, draws a waiting frame with that
# address through the display's own drawing path, and reads the code back
# with zbarimg. Exit 77 (skipped) on a machine with no network address.
# Usage: join_card_qr_test.sh <host program> <render_join_card>
set -euo pipefail
host_program=$1
render=$2
work=$(mktemp -d)
host_pid=""
cleanup() {
  if [[ -n "$host_pid" ]]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Port 0 everywhere: the system picks free ones, and the join line names
# the web port it got.
GLOAMFIN_BEACON_TARGET=127.255.255.255 "$host_program" -headless -port 0 -udp-port 0 -web-port 0 2>"$work/host.log" &
host_pid=$!
for _ in $(seq 1 200); do
  grep -q "listening on" "$work/host.log" && break
  sleep 0.05
done
grep -q "listening on" "$work/host.log" || { echo "host did not start"; cat "$work/host.log"; exit 1; }
address=$(sed -n 's/.*Join from a phone or tablet on this network: \(http:[^ ]*\)$/\1/p' "$work/host.log" | head -n 1)
if [[ -z "$address" ]]; then
  echo "no join line: this machine has no network address besides loopback"
  exit 77
fi
echo "host logged: $address"

GLOAMFIN_JOIN_URL="$address" "$render" "$work/waiting.png" warm_up 1920 1080
decoded=$(zbarimg --quiet --raw "$work/waiting.png" 2>/dev/null)
echo "decoded: $decoded"
[[ "$decoded" == "$address" ]] || { echo "QR code reads \"$decoded\", expected \"$address\""; exit 1; }

# During a match the small corner code still reads from a 1080-line frame.
GLOAMFIN_JOIN_URL="$address" "$render" "$work/fighting.png" fighting 1920 1080
decoded=$(zbarimg --quiet --raw "$work/fighting.png" 2>/dev/null)
echo "decoded during a match: $decoded"
[[ "$decoded" == "$address" ]] || { echo "corner code reads \"$decoded\", expected \"$address\""; exit 1; }

# Without an address there is no code to read.
env -u GLOAMFIN_JOIN_URL "$render" "$work/none.png" warm_up 1920 1080
if zbarimg --quiet --raw "$work/none.png" >/dev/null 2>&1; then
  echo "a QR code was found in a frame without an address"
  exit 1
fi
echo "ok"
