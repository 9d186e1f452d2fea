#!/usr/bin/env bash
# The browser tests of the web page: the site served on 127.0.0.1, the
# scripted sessions replayed in headless Chromium against the native
# program's screenshots (browser_test.mjs).
#
#   tests/web/run.sh SITE_DIR NATIVE_BINARY
#
# Chromium is Debian's /usr/bin/chromium (TANDREL_CHROMIUM names another).
# Exit status 77 (skipped) where Node or Chromium cannot run here, except in
# CI with Chromium installed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# = 2 ] || { echo "usage: tests/web/run.sh SITE_DIR NATIVE_BINARY" >&2; exit 2; }
site=$(realpath "$1") native=$(realpath "$2")
[ -f "$site/index.html" ] || { echo "FAIL: no site in $1 (no index.html)"; exit 1; }
[ -x "$native" ] || { echo "FAIL: $2 is not the native program"; exit 1; }

skip() {
    if [ -n "${CI:-}" ] && [ -x /usr/bin/chromium ]; then
        echo "FAIL: $1"
        exit 1
    fi
    echo "SKIP: $1"
    exit 77
}
command -v node >/dev/null || skip "node is not installed, so the browser tests cannot run"
if [ ! -d "$here/node_modules/playwright-core" ]; then
    npm ci --prefix "$here" --no-audit --no-fund >/dev/null || skip "npm could not install playwright-core"
fi

work=$(mktemp -d -t tandrel-web.XXXXXX)
keep=
trap '[ -n "$keep" ] || rm -rf "$work"' EXIT
node "$here/browser_test.mjs" --native "$native" --work "$work" --site "$site"
status=$?
# A failure's images are kept for a look.
if [ "$status" = 1 ] && compgen -G "$work/*/mismatch-*" >/dev/null; then
    keep=1
    echo "the sessions' folders, with the differing screens, are kept in $work"
fi
exit "$status"
