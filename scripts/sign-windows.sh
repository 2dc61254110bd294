#!/usr/bin/env bash
# Signs a Windows program or installer in place with Debian's osslsigncode
# (Authenticode, SHA-256), when a certificate is given.
#
# Usage: sign-windows.sh FILE
#   GKA_SIGN_CERT            the certificate (chain), PEM
#   GKA_SIGN_KEY             its private key, PEM
#   GKA_SIGN_PASSWORD_FILE   optional: a file holding the key's password
#   GKA_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamping service
#                            (e.g. http://timestamp.digicert.com); off by
#                            default, since it needs the network
# Without GKA_SIGN_CERT and GKA_SIGN_KEY it leaves FILE as it is.
set -euo pipefail

file=$1
[[ -n ${GKA_SIGN_CERT:-} && -n ${GKA_SIGN_KEY:-} ]] || exit 0
command -v osslsigncode >/dev/null || {
  echo "sign-windows: osslsigncode is missing (run scripts/setup.sh package)" >&2; exit 1; }

args=(sign -certs "$GKA_SIGN_CERT" -key "$GKA_SIGN_KEY" -h sha256 -n "Gloamfin Kids Arena")
[[ -n ${GKA_SIGN_PASSWORD_FILE:-} ]] && args+=(-readpass "$GKA_SIGN_PASSWORD_FILE")
[[ -n ${GKA_SIGN_TIMESTAMP_URL:-} ]] && args+=(-ts "$GKA_SIGN_TIMESTAMP_URL")
signed=$(mktemp "$file.signed.XXXXXX")
trap 'rm -f "$signed"' EXIT
# osslsigncode will not write over an existing file.
rm -f "$signed"
osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null
mv "$signed" "$file"
