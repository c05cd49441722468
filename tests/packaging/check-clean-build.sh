#!/usr/bin/env bash
# Builds the package as Debian's build daemons do: the source package
# (make source), then sbuild from its .dsc in a clean chroot made from
# TARBALL (mmdebstrap's minbase; sbuild adds build-essential and the
# Build-Depends, so a missing one fails the build), as a plain user in a
# user namespace, running the suite. lintian, pedantic included, must find
# no error or warning on the source and the binary .changes; the autopkgtest
# of debian/tests then runs in a testbed of its own made from the same
# tarball. Run as root, from the source tree; the plain user doorweft-build
# (with subordinate ids) is created when missing.
# Usage: tests/packaging/check-clean-build.sh TARBALL [REPORT_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
tarball=$(realpath "$1")
report_dir=${2:-}
user=doorweft-build
arch=$(dpkg --print-architecture)
distribution=$(dpkg-parsechangelog -SDistribution)
version=$(dpkg-parsechangelog -SVersion)
jobs=${JOBS:-$(nproc)}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# lintian_clean CHANGES: prints every tag; fails on an error or a warning.
lintian_clean() {
  local report
  report=$(lintian --pedantic --display-info "$1" 2>&1 | grep -v 'running with root privileges' || true)
  printf '%s\n' "${report:-(nothing to report)}"
  if grep -q '^[EW]: ' <<< "$report"; then fail "lintian reports errors or warnings on $(basename "$1")"; fi
}

if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /usr/sbin/nologin "$user"
fi
# sbuild maps the chroot's ids onto these.
for file in /etc/subuid /etc/subgid; do
  grep -q "^$user:" "$file" || echo "$user:200000:65536" >> "$file"
done

echo "== make source"
make --no-print-directory source >/dev/null
dsc=$(ls build-source/doorweft_*.dsc)
echo "== lintian on the source"
lintian_clean "$(ls build-source/doorweft_*_source.changes)"

work=$(mktemp -d /tmp/doorweft-sbuild.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The plain user may not reach into the tree (a clone under /root), so the
# tarball and the source go to a directory of its own.
cp "$dsc" build-source/doorweft_*.tar.* "$work/"
cp "$tarball" "$work/chroot.tar"
chown -R "$user:" "$work"
chmod 755 "$work"

echo "== sbuild from $(basename "$dsc")"
status=0
(cd "$work" && runuser -u "$user" -- env HOME="$work" sbuild --chroot-mode=unshare --chroot="$work/chroot.tar" \
  --dist="$distribution" --arch="$arch" --jobs="$jobs" \
  --no-run-lintian --no-run-autopkgtest --no-run-piuparts --no-apt-upgrade --no-apt-distupgrade \
  --build-dir="$work" "$(basename "$dsc")" > "$work/sbuild.out" 2>&1) || status=$?
log=$(ls "$work"/doorweft_*_"$arch".build | head -n 1)
[ -n "$report_dir" ] && cp "$log" "$report_dir/sbuild.log"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  fail "sbuild exits with $status"
else
  # The suite's summary and every skipped test with its reason.
  grep -E '^[0-9]+% tests passed|^dh_auto_test: ' "$log" || true
  [ -z "$report_dir" ] || sed -n 's/^dh_auto_test: /sbuild: /p' "$log" > "$report_dir/sbuild-skipped.txt"
  grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$log" || fail "the build did not pass the whole suite"
  changes=$work/doorweft_${version}_$arch.changes
  echo "== lintian on $(basename "$changes")"
  lintian_clean "$changes"

  echo "== autopkgtest in a testbed of its own"
  status=0
  # As the plain user too: the testbed maps the ids root has none of. The
  # tarball holds no package lists.
  (cd "$work" && runuser -u "$user" -- env HOME="$work" autopkgtest --setup-commands="apt-get update -qq" \
    --output-dir "$work/autopkgtest" "$work"/doorweft_*_"$arch".deb "$work/$(basename "$dsc")" \
    -- unshare --tarball "$work/chroot.tar" > "$work/autopkgtest.out" 2>&1) || status=$?
  grep -E '^(convert-examples|[0-9]+ failures)' "$work/autopkgtest.out" || tail -n 30 "$work/autopkgtest.out"
  [ "$status" -eq 0 ] || fail "autopkgtest exits with $status"
  [ -n "$report_dir" ] && cp "$work/autopkgtest.out" "$report_dir/autopkgtest.log"
fi
echo "clean build: $failures failures"
[ "$failures" -eq 0 ]
