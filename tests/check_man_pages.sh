#!/bin/sh
# Checks each manual page: its .TH line carries a date and the project's
# name and version, and mandoc -Tlint and groff -ww (where given) have
# nothing to say.
# Usage: check_man_pages.sh PROJECT VERSION MANDOC-OR-EMPTY GROFF-OR-EMPTY PAGE...
set -eu
project=$1 version=$2 mandoc=$3 groff=$4
shift 4
status=0
for page in "$@"; do
  if ! head -n 1 "$page" | grep -Eq "^\.TH [A-Z-]+ 1 [0-9]{4}-[0-9]{2}-[0-9]{2} \"$project $version\" "; then
    echo "$page: the .TH line must carry a date and \"$project $version\": $(head -n 1 "$page")" >&2
    status=1
  fi
  if [ -n "$mandoc" ]; then
    said=$("$mandoc" -Tlint -Wall "$page" 2>&1 || true)
    [ -z "$said" ] || { printf '%s\n' "$said" >&2; status=1; }
  fi
  if [ -n "$groff" ]; then
    said=$("$groff" -ww -z -man -Tutf8 "$page" 2>&1 || true)
    [ -z "$said" ] || { printf '%s\n' "$said" >&2; status=1; }
  fi
done
exit $status
