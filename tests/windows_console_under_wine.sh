#!/bin/sh
# kestrel-extract.exe in a console of its own, as Wine gives one to a
# program started from a terminal and Explorer to one that files are
# dropped on: the messages reach the console as text (the Japanese shown
# right under a Western code page), the files go beside the D88 file, and
# the window waits for Enter; kestrel-inspect.exe's report names the file
# in text and waits too.
# sh windows_console_under_wine.sh RUNNER WINE PREFIX KESTREL-EXTRACT.EXE MAKE-SAMPLE-SET.EXE KESTREL-INSPECT.EXE
# (the build's runner sends the output to files, which are no console: the
# tool runs under Wine itself, in the build's prefix)
set -eu
runner=$1
wine=$2
prefix=$3
extract=$4
sample=$5
inspect=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# "音楽": a folder name beyond the Western code page.
folder=$(printf '\351\237\263\346\245\275')
mkdir "$folder" disks
"$runner" "$sample" disks > /dev/null
mv disks/kestrel-sample.d88 "$folder/"
rm -r disks

# Runs a tool on the D88 file in a terminal, into console.txt.
inConsole() {
  # Enter, again and again: the window forgets what was typed before it asks.
  (while sleep 1; do printf '\r'; done) 2> /dev/null |
    timeout 100 script -qec "env LC_ALL=C.UTF-8 WINEPREFIX='$prefix' WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
      '$wine' '$1' '$folder/kestrel-sample.d88'" /dev/null > console.txt || {
    echo "the run of $1 failed or did not end:"; cat console.txt; exit 1; }
}

fail() {
  echo "$1; the console showed:"
  cat console.txt
  exit 1
}

inConsole "$inspect"
grep -q "file: $folder/kestrel-sample.d88" console.txt || fail "kestrel-inspect: no file line in Japanese text"
grep -q "Press Enter to close this window." console.txt || fail "kestrel-inspect: no word of Enter"

inConsole "$extract"
# "DISK 1 (MASTER DISK) を認識しました." as the terminal's UTF-8.
grep -q "DISK 1 (MASTER DISK) $(printf '\343\202\222\350\252\215\350\255\230\343\201\227\343\201\276\343\201\227\343\201\237')" console.txt ||
  fail "no recognition line in Japanese text"
grep -q "Done: the files of each D88 file are in the folder named above." console.txt || fail "no last line"
grep -q "Press Enter to close this window." console.txt || fail "no word of Enter"
[ "$(ls "$folder/kestrel-sample" | wc -l)" -eq 44 ] || fail "not 44 files beside the D88 file"
[ "$(ls | sort | tr '\n' ' ')" = "console.txt $folder " ] || fail "files written where the run started"
echo "console run: as a drop, the Japanese shown as text"
