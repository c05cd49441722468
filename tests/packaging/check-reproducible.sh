#!/usr/bin/env bash
# The Debian packages are reproducible: each one built from this tree equals,
# byte for byte, the one built from a fresh clone of the same commit in
# another, deeper directory whose path holds a blank, later, under another
# time zone, umask and locale; dpkg-buildpackage takes the time from
# debian/changelog. The tree must hold no uncommitted change to tracked files.
# Usage: tests/packaging/check-reproducible.sh [ARCH...]   (default: amd64 arm64 armhf)
set -euo pipefail
cd "$(dirname "$0")/../.."

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(amd64 arm64 armhf)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: the tree has uncommitted changes; commit them first" >&2
  exit 2
fi
host=$(dpkg --print-architecture)
packages_of() { # TREE ARCH: the package and its debug symbols
  if [ "$2" = "$host" ]; then ls "$1"/build-package/*_"$2".deb; else ls "$1"/build-package-"$2"/*_"$2".deb; fi
}

for arch in "${arches[@]}"; do make --no-print-directory package ARCH="$arch" >/dev/null; done

work=$(mktemp -d /tmp/doorweft-reproducible.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# dpkg-buildflags maps no path that holds a blank; the build maps its own.
other="$work/a/much/deeper/directory with a blank/doorweft"
git clone --quiet --no-hardlinks . "$other"
git -C "$other" checkout --quiet --detach "$(git rev-parse HEAD)"
sleep 1
(
  cd "$other"
  umask 0002
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  for arch in "${arches[@]}"; do make --no-print-directory package ARCH="$arch" >/dev/null; done
)

failures=0
checked=0
for arch in "${arches[@]}"; do
  for first in $(packages_of . "$arch"); do
    second=$(dirname "$other/${first#./}")/$(basename "$first")
    checked=$((checked + 1))
    if cmp -s "$first" "$second"; then
      echo "$arch: $(basename "$first") is the same, $(sha256sum < "$first" | cut -c1-16)..., in both builds"
    else
      echo "FAIL: $arch: $first and $second differ"
      cmp "$first" "$second" || true
      failures=$((failures + 1))
    fi
  done
done
echo "reproducible packages: $checked checked, $failures differ"
[ "$failures" -eq 0 ]
