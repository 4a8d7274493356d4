#!/bin/sh
# Writes the sample set and has floptool identify each disk, alone in its own
# file, as a D88 image. floptool exits 0 whatever it finds, so its answer is
# read from what it prints.
set -eu
floptool=$1
make_sample=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$make_sample" "$dir" >/dev/null
for disk in master data; do
  file="$dir/kestrel-sample-$disk.d88"
  answer=$("$floptool" identify "$file")
  printf '%s\n' "$answer"
  if ! printf '%s\n' "$answer" | grep -Eq -- '- d88 +D88 disk image'; then
    echo "floptool does not take the $disk disk as a D88 image" >&2
    exit 1
  fi
done
