#!/usr/bin/env bash
# Installs whatever is missing from scripts/deps/apt.txt (Debian 12). Run as a
# normal user it says which packages are missing and why, then installs them
# through sudo; everything else (building, testing) runs as that user.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# One package a line; what follows a "#" says why it is needed.
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' "$here/deps/apt.txt" | grep -v '^$')
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# Node.js may come from elsewhere with npm built in; Debian's packages only when it is missing.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
[ ${#missing[@]} -eq 0 ] && exit 0

echo "These Debian packages are missing; Zentrak needs them to build, to run its tests"
echo "(GoogleTest, peers such as gpsbabel and xmllint) or to check its Debian package:"
for pkg in "${missing[@]}"; do
  why=$(grep -E "^[[:space:]]*${pkg//./\\.}[[:space:]]*#" "$here/deps/apt.txt" | sed 's/[^#]*#[[:space:]]*//' | head -n 1 || true)
  echo "  $pkg${why:+  ($why)}"
done
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Installing them needs root rights and sudo is not installed; as root, run:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing them needs root rights: sudo asks for your password."
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
