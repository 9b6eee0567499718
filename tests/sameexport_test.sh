#!/usr/bin/env bash
# Usage: sameexport_test.sh LINUX_HOST LINUX_PLUGIN WINDOWS_HOST WINDOWS_PLUGIN SCORE WORKDIR
# Measure Spacing on a real score, natively and as the Windows plug-in in FINALE.EXE under Wine:
# both print the same table and write the same export and the same picture, byte for byte.
# Exits 77 (skipped) when the Linux build is not there.
set -euo pipefail
linux_host=$1 linux_plugin=$2 windows_host=$3 windows_plugin=$4 score=$5 work=$6
if [ ! -x "$linux_host" ] || [ ! -f "$linux_plugin" ]; then
  echo "no Linux build of fxhost and the plug-in at $linux_host and $linux_plugin: build it first"
  exit 77
fi
mkdir -p "$work"
job=(invoke --score "$score" --select 5-10)
"$linux_host" "${job[@]}" --plugin "$linux_plugin" --out "$work/linux.musicxml" --picture "$work/linux.svg" \
  >"$work/linux.txt"
wine "$windows_host" "${job[@]}" --plugin "$windows_plugin" --out "$work/windows.musicxml" \
  --picture "$work/windows.svg" >"$work/windows.txt"

status=0
if ! diff -u "$work/linux.txt" "$work/windows.txt"; then
  echo "FAILED: the Windows host printed another table than the Linux one (above)" >&2
  status=1
fi
if ! cmp "$work/linux.musicxml" "$work/windows.musicxml"; then
  diff -u "$work/linux.musicxml" "$work/windows.musicxml" | head -n 40 || true
  echo "FAILED: the Windows host's export differs from the Linux one: $work/{linux,windows}.musicxml" >&2
  status=1
fi
if ! cmp "$work/linux.svg" "$work/windows.svg"; then
  echo "FAILED: the Windows host's picture differs from the Linux one: $work/{linux,windows}.svg" >&2
  status=1
fi
[ $status -eq 0 ] && echo "same table, export ($(wc -c <"$work/linux.musicxml") bytes) and picture" \
  "($(wc -c <"$work/linux.svg") bytes) from $score"
exit $status
