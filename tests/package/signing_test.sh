#!/usr/bin/env bash
# A signed package build: with a throwaway self-signed certificate (its key
# behind a password file) scripts/package.sh signs the host and display
# programs and the installer, and osslsigncode, taking that certificate as
# the only trusted root, verifies each of them.
#
# Usage: signing_test.sh VERSION WORK_DIR   (from the repository's top)
set -euo pipefail

version=$1
work=$2
rm -rf "$work" && mkdir -p "$work/files"
work=$(readlink -f "$work")
fail() { echo "FAIL: $*"; exit 1; }
for tool in openssl osslsigncode unzip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

echo "throwaway-$RANDOM-$RANDOM" >"$work/password"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=Gloamfin Kids Arena test signer" \
  -keyout "$work/key.pem" -passout "file:$work/password" -out "$work/cert.pem" 2>/dev/null

GKA_DIST="$work/dist" GKA_SIGN_CERT="$work/cert.pem" GKA_SIGN_KEY="$work/key.pem" \
  GKA_SIGN_PASSWORD_FILE="$work/password" bash scripts/package.sh >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; fail "signed package build failed"; }
grep -q "package: signing" "$work/package.log" || fail "package.sh did not say it signs"

unzip -q -o "$work/dist/gloamfin-kids-arena-${version}-windows.zip" gloamfin-kids-arena.exe \
  -d "$work/files"
# The display as the host carries it and as the installer puts it beside the host.
cp build-windows/package/installer/overlay.exe "$work/files/overlay.exe"
for file in "$work/dist/gloamfin-kids-arena-${version}-windows-setup.exe" \
            "$work/files/gloamfin-kids-arena.exe" "$work/files/overlay.exe"; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "signature of $(basename "$file") not verified"; }
  echo "verified: $(basename "$file")"
done
cmp -s "$work/files/overlay.exe" build-windows/host/embedded/overlay.image ||
  fail "the installed display is not the one the host carries"
echo "PASS"
