#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with dpkg into
# a throw-away root that shares the host's package database (so its
# dependencies are checked against what the host has installed), runs the
# installed program from PATH, finds its manual page with man, runs the
# installed examples, and removes it again. Run as root, from the source tree.
# Usage: tests/packaging/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

make package
deb=$(ls build-package/doorweft_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends lacks libc6 (dpkg-shlibdeps did not run?): $depends"

echo "== lintian"
lintian_report=$(lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
printf '%s\n' "${lintian_report:-(nothing to report)}"
if grep -q '^E: ' <<< "$lintian_report"; then fail "lintian reports errors"; fi

root=$(mktemp -d /tmp/doorweft-root.XXXXXX)
trap 'rm -rf "$root"' EXIT
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
# The host's packages own no files in this root.
dpkg-query --show --showformat='${binary:Package}\n' | while read -r name; do
  : > "$admin/info/$name.list"
done
installed() { dpkg --root="$root" --status doorweft 2>/dev/null | grep -q '^Status: install ok installed'; }

echo "== dpkg --install"
# --path-include: a host set up to leave out manual pages or documentation
# must not hide them from this check.
dpkg --root="$root" --path-include="*" --install "$deb"
installed || fail "dpkg does not list doorweft as installed"

found=$(PATH=$root/usr/bin:$PATH command -v doorweft || true)
[ "$found" = "$root/usr/bin/doorweft" ] || fail "doorweft on PATH is '$found'"
if [ -n "$found" ]; then
  usage=$(setsid --wait "$found" </dev/null 2>&1) && status=0 || status=$?
  [ "$status" -eq 0 ] || fail "doorweft without an argument exits with $status"
  grep -qF 'You must specify the name of the (*.CFG) file!' <<< "$usage" ||
    fail "doorweft without an argument shows no usage screen: $usage"
fi

page=$(MANPATH=$root/usr/share/man man -w doorweft || true)
[ "$page" = "$root/usr/share/man/man1/doorweft.1.gz" ] || fail "man -w doorweft gives '$page'"
man_warnings=$(MANPATH=$root/usr/share/man MANWIDTH=80 man --warnings doorweft 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || fail "man doorweft warns: $man_warnings"

echo "== the installed examples"
"$root/usr/share/doc/doorweft/examples/run.sh" "$root/usr/bin/doorweft" ||
  fail "the installed examples do not convert"

echo "== dpkg --remove"
dpkg --root="$root" --remove doorweft
installed && fail "dpkg still lists doorweft as installed"
left=$(find "$root" -path "$admin" -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after removal: $left"

echo "package check: $failures failures"
[ "$failures" -eq 0 ]
