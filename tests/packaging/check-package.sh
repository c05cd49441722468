#!/usr/bin/env bash
# Builds the Debian package for ARCH (the host's architecture by default)
# with dpkg-buildpackage, checks its .changes with lintian (no error, no
# warning; the pedantic and informational tags are shown), installs it with
# dpkg into a throw-away root that shares the host's package database (so its
# dependencies are checked against what the host has installed), runs the
# installed program, its usage status and doorweft-run on the examples, finds
# both manual pages with man, and removes it again. A package of another
# architecture runs under qemu-user with the cross sysroot's loader and
# libraries. Run as root, from the source tree.
# Usage: tests/packaging/check-package.sh [ARCH]
set -euo pipefail
cd "$(dirname "$0")/../.."

host=$(dpkg --print-architecture)
arch=${1:-$host}
# The native build under nocheck: the suite must stay out of it (the clean
# build runs it); a cross build leaves it out by itself.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
status=0
if [ "$arch" = "$host" ]; then
  DEB_BUILD_OPTIONS=nocheck make --no-print-directory package ARCH="$arch" > "$build_log" 2>&1 || status=$?
else
  make --no-print-directory package ARCH="$arch" > "$build_log" 2>&1 || status=$?
fi
grep -v '^/usr/bin/\|Building CXX' "$build_log" | tail -n 40
[ "$status" -eq 0 ] || { echo "FAIL ($arch): make package exits with $status"; exit 1; }
if [ "$arch" = "$host" ]; then build=build-package; else build=build-package-$arch; fi
deb=$(ls "$build"/doorweft_*_"$arch".deb)
changes=$(ls "$build"/doorweft_*_"$arch".changes)
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

failures=0
fail() { echo "FAIL ($arch): $*"; failures=$((failures + 1)); }

grep -q -- '-DDOORWEFT_TESTS=OFF' "$build_log" || fail "the tests were configured in"
grep -qE 'ctest|tests passed' "$build_log" && fail "the suite ran: $(grep -E 'ctest|tests passed' "$build_log")"

[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] ||
  fail "Architecture is $(dpkg-deb --field "$deb" Architecture)"
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends is not libc6 alone (did dpkg-shlibdeps run?): $depends"

echo "== lintian"
lintian_report=$(lintian --pedantic --display-info "$changes" 2>&1 | grep -v 'running with root privileges' || true)
printf '%s\n' "${lintian_report:-(nothing to report)}"
if grep -q '^[EW]: ' <<< "$lintian_report"; then fail "lintian reports errors or warnings"; fi

work=$(mktemp -d /tmp/doorweft-package.XXXXXX)
trap 'rm -rf "$work" "$build_log"' EXIT
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
# The host's packages own no files in this root.
dpkg-query --show --showformat='${binary:Package}\n' | while read -r name; do
  : > "$admin/info/$name.list"
done
# A foreign package's C library is the architecture's libc6, which dpkg
# knows here, since the cross build needed it.
[ "$arch" = "$host" ] || dpkg --root="$root" --add-architecture "$arch"
installed() { dpkg --root="$root" --status doorweft 2>/dev/null | grep '^Status: install ok installed' >/dev/null; }

echo "== dpkg --install"
# --path-include: a host set up to leave out manual pages or documentation
# must not hide them from this check.
dpkg --root="$root" --path-include="*" --install "$deb"
installed || fail "dpkg does not list doorweft as installed"

found=$(PATH=$root/usr/bin:$PATH command -v doorweft || true)
[ "$found" = "$root/usr/bin/doorweft" ] || fail "doorweft on PATH is '$found'"
program=$root/usr/bin/doorweft
if [ "$arch" != "$host" ]; then
  # The program's own loader, from the sysroot, started under qemu-user by
  # hand: qemu's -L would also lay the sysroot over the root directory in
  # which the program resolves DOS names.
  sysroot=/usr/$(dpkg-architecture --host-arch "$arch" --query DEB_HOST_GNU_TYPE 2>/dev/null)
  interpreter=$(readelf --program-headers "$program" | sed -n 's/.*program interpreter: \(.*\)]$/\1/p')
  case $arch in
    arm64) qemu=qemu-aarch64 ;;
    # The oldest processor the package is for: the Raspberry Pi 2's. Debian's
    # armhf start files, libc_nonshared.a and libgcc.a are ARMv7 Thumb-2, so
    # no program linked here runs on the ARMv6 of the Pi 1 and Zero.
    armhf) qemu="qemu-arm -cpu cortex-a7"
      attributes=$(readelf -A "$program")
      grep -q 'Tag_ABI_VFP_args: VFP registers' <<< "$attributes" || fail "armhf: not hard float: $attributes"
      grep -qE 'Tag_CPU_arch: v(6|7)$' <<< "$attributes" || fail "armhf: newer than ARMv7: $attributes"
      ;;
    ppc64el) qemu=qemu-ppc64le ;;
    *) qemu=qemu-$arch ;;
  esac
  [ -n "$interpreter" ] && [ -e "$sysroot$interpreter" ] || fail "no loader '$interpreter' in $sysroot"
  printf '#!/bin/sh\nexec %s %s --library-path %s %s "$@"\n' \
    "$qemu" "$sysroot$interpreter" "$sysroot/lib" "$program" > "$work/doorweft-$arch"
  chmod +x "$work/doorweft-$arch"
  program=$work/doorweft-$arch
  echo "running $program: $(tail -n 1 "$program")"
fi
usage=$(setsid --wait "$program" </dev/null 2>&1) && status=0 || status=$?
[ "$status" -eq 0 ] || fail "doorweft without an argument exits with $status"
grep -qF 'You must specify the name of the (*.CFG) file!' <<< "$usage" ||
  fail "doorweft without an argument shows no usage screen: $usage"
DOORWEFT_EXIT_STATUS=1 setsid --wait "$program" </dev/null >/dev/null 2>&1 && status=0 || status=$?
[ "$status" -eq 2 ] || fail "the usage screen exits with $status under DOORWEFT_EXIT_STATUS=1"

for name in doorweft doorweft-run; do
  page=$(MANPATH=$root/usr/share/man man -w "$name" || true)
  [ "$page" = "$root/usr/share/man/man1/$name.1.gz" ] || fail "man -w $name gives '$page'"
  man_warnings=$(MANPATH=$root/usr/share/man MANWIDTH=80 man --warnings "$name" 2>&1 >/dev/null || true)
  [ -z "$man_warnings" ] || fail "man $name warns: $man_warnings"
done

echo "== the installed examples"
# The installed doorweft-run, from PATH when the program is an emulator's wrapper.
PATH=$root/usr/bin:$PATH "$root/usr/share/doc/doorweft/examples/run.sh" "$program" ||
  fail "the installed examples do not convert"

echo "== dpkg --remove"
dpkg --root="$root" --remove doorweft
installed && fail "dpkg still lists doorweft as installed"
left=$(find "$root" -path "$admin" -prune -o ! -type d -print)
[ -z "$left" ] || fail "files left after removal: $left"

echo "package check ($arch): $failures failures"
[ "$failures" -eq 0 ]
