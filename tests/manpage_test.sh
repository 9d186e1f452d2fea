#!/usr/bin/env bash
# The manual page names every option that `tandrel --help` prints, and groff
# reads it without a warning:
#   manpage_test.sh TANDREL MANPAGE
set -u
tandrel=$1
manpage=$2

help=$("$tandrel" --help) || { echo "FAIL: tandrel --help exits with status $?"; exit 1; }
options=$(grep -oE -- '--[A-Za-z0-9][A-Za-z0-9-]*' <<<"$help" | sort -u)
if [ -z "$options" ]; then
    echo "FAIL: tandrel --help names no option:"
    echo "$help"
    exit 1
fi

# The page as text: roff's escaped hyphens plain, font changes dropped.
text=$(sed -e 's/\\-/-/g' -e 's/\\f\[[^]]*\]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\f[A-Z1-4]//g' \
    -e 's/\\&//g' "$manpage")

status=0
for option in $options; do
    if ! grep -qE -- "(^|[^-A-Za-z0-9])${option}([^-A-Za-z0-9]|\$)" <<<"$text"; then
        echo "FAIL: the manual page does not name $option"
        status=1
    fi
done

if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$manpage" 2>&1)
    if [ -n "$warnings" ]; then
        echo "FAIL: groff warns about the manual page:"
        echo "$warnings"
        status=1
    fi
fi
[ $status = 0 ] && echo "the manual page names all $(wc -w <<<"$options") options of --help"
exit $status
