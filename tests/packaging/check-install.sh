#!/usr/bin/env bash
# The install rules put every file under DESTDIR and the prefix, and nowhere
# else, with the bytes of its source: the man page and the changelog
# compressed, the examples with their CR LF line ends, the scripts executable.
# With DOCS off (the Debian package, whose documents come from debhelper)
# nothing goes under share/doc.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR [DOCS]   (DOCS: ON or OFF, default ON)
set -euo pipefail
build=$1
source=$2
docs=${3:-ON}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

prefix=/opt/doorweft-check
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

outside=$(cd "$stage" && find . ! -type d ! -path ".$prefix/*")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

[ -x "$root/bin/doorweft" ] || fail "bin/doorweft is missing or not executable"
[ -x "$root/bin/doorweft-run" ] || fail "bin/doorweft-run is missing or not executable"

# installed file | how to read it | source it must equal
expected=(
  "bin/doorweft-run|cat|bin/doorweft-run"
  "share/man/man1/doorweft.1.gz|gzip -dc|man/doorweft.1"
  "share/man/man1/doorweft-run.1.gz|gzip -dc|man/doorweft-run.1"
)
documents=(
  "share/doc/doorweft/changelog.gz|gzip -dc|packaging/changelog"
  "share/doc/doorweft/copyright|cat|packaging/copyright"
  "share/doc/doorweft/README.md|cat|README.md"
  "share/doc/doorweft/HACKING.md|cat|HACKING.md"
)
while IFS= read -r -d '' file; do
  relative=${file#"$source"/}
  [ "$relative" = examples/.gitattributes ] && continue
  documents+=("share/doc/doorweft/$relative|cat|$relative")
done < <(find "$source/examples" -type f -print0)
if [ "$docs" = ON ]; then
  expected+=("${documents[@]}")
elif [ -e "$root/share/doc" ]; then
  fail "documents installed although they are switched off: $(cd "$root" && find share/doc -type f)"
fi

for entry in "${expected[@]}"; do
  IFS='|' read -r installed reader original <<< "$entry"
  if [ ! -f "$root/$installed" ]; then
    fail "$installed is not installed"
  elif ! $reader "$root/$installed" | cmp -s - "$source/$original"; then
    fail "$installed differs from $original"
  fi
done

if [ "$docs" = ON ]; then
  for script in "$root"/share/doc/doorweft/examples/*.sh; do
    [ -x "$script" ] || fail "${script#"$root"/} is not executable"
  done
fi
[ ! -e "$root/share/doc/doorweft/examples/.gitattributes" ] ||
  fail "examples/.gitattributes is installed"

installed_count=$(find "$root" -type f | wc -l)
echo "$installed_count files installed under DESTDIR$prefix, $failures failures"
[ "$failures" -eq 0 ]
