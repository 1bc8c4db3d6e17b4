#!/bin/sh
# Renders a manual page as lintian does and fails on any warning.
#   manuale.sh MAN PAGE
avvisi=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 "$1" --warnings -E UTF-8 -l -Tutf8 -Z "$2" 2>&1 >/dev/null)
esito=$?
if [ "$esito" -ne 0 ] || [ -n "$avvisi" ]; then
    printf 'man exited with %s and warned:\n%s\n' "$esito" "$avvisi"
    exit 1
fi
echo "$2 renders without warnings"
