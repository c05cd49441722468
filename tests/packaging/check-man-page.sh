#!/usr/bin/env bash
# The manual pages render with no warning from man or groff.
# Usage: check-man-page.sh PAGE...
set -euo pipefail
if ! command -v man >/dev/null; then
  echo "SKIP: man is not installed"
  exit 77
fi
rendered=$(mktemp)
trap 'rm -f "$rendered"' EXIT
for page in "$@"; do
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >"$rendered") || {
    printf 'man failed:\n%s\n' "$warnings"
    exit 1
  }
  if [ -n "$warnings" ]; then
    printf 'man --warnings reports:\n%s\n' "$warnings"
    exit 1
  fi
  # A page that lost its macros renders as nothing without a warning.
  if ! grep -q '^NAME' "$rendered"; then
    echo "the page renders without a NAME section"
    exit 1
  fi
  echo "man --warnings -l $page: no warnings"
done
