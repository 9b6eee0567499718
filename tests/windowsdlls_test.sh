#!/usr/bin/env bash
# Usage: windowsdlls_test.sh OBJDUMP FILE...
# Each Windows program or plug-in given imports no DLL but Windows' own, so that a user needs
# nothing beside the one file: a MinGW runtime or library DLL among its imports fails the test.
set -euo pipefail
objdump=$1
shift
windows_dlls=" kernel32.dll user32.dll advapi32.dll msvcrt.dll "
status=0
for file in "$@"; do
  imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  for dll in $imports; do
    if [[ "$windows_dlls" != *" ${dll,,} "* ]]; then
      echo "$file imports $dll, which is not one of Windows' own DLLs" >&2
      status=1
    fi
  done
  echo "$(basename "$file"): ${imports//$'\n'/ }"
done
exit $status
