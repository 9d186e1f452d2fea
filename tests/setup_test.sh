#!/usr/bin/env bash
# What scripts/start and scripts/test install, on a machine that has nothing
# yet: scripts/start installs the editor's build and libraries and none of
# the test tools; scripts/setup --for test installs those as well. Package
# queries, apt-get, cmake and the editor are stand-ins that record their calls.
#   setup_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/tree/scripts" "$work/tree/build"
cp "$source_dir/scripts/setup" "$source_dir/scripts/start" "$work/tree/scripts/"
for tool in dpkg-query cmake; do
    printf '#!/bin/sh\nexit 0\n' >"$work/bin/$tool"
done
printf '#!/bin/sh\necho "$*" >>"%s/apt.log"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\n"$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho started >"%s/started"\n' "$work" >"$work/tree/build/tandrel"
chmod +x "$work/bin/"* "$work/tree/build/tandrel"
export PATH="$work/bin:$PATH"

installed() { grep -E '^install ' "$work/apt.log" | cut -d' ' -f2- | tr ' ' '\n' | grep -v '^-'; }

status=0
bash "$work/tree/scripts/start" >"$work/start.out" 2>&1 || { echo "FAIL: scripts/start: $(cat "$work/start.out")"; exit 1; }
[ -f "$work/started" ] || { echo "FAIL: scripts/start did not start the editor"; status=1; }
start=$(installed)
for p in build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libstb-dev libimagequant-dev libgif-dev; do
    grep -qx "$p" <<<"$start" || { echo "FAIL: scripts/start does not install $p"; status=1; }
done
for p in chromium clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick \
    openbox desktop-file-utils groff-base lintian nodejs npm; do
    grep -qx "$p" <<<"$start" && { echo "FAIL: scripts/start installs the test tool $p"; status=1; }
done

for form in "--for test" "--for=test" ""; do
    rm -f "$work/apt.log"
    # shellcheck disable=SC2086
    bash "$work/tree/scripts/setup" $form >/dev/null 2>&1 || { echo "FAIL: scripts/setup $form fails"; status=1; }
    test=$(installed)
    for p in $start chromium clang libgtest-dev libbenchmark-dev xvfb lintian; do
        grep -qx "$p" <<<"$test" || { echo "FAIL: scripts/setup $form does not install $p"; status=1; }
    done
done
bash "$work/tree/scripts/setup" --for stat >/dev/null 2>&1
[ $? = 2 ] || { echo "FAIL: scripts/setup --for stat is not refused"; status=1; }

[ $status = 0 ] && echo "PASS: scripts/start installs $(wc -w <<<"$start") packages, the tests the rest"
exit $status
