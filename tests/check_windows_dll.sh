#!/usr/bin/env bash
# The Windows plugin must export exactly the two entry points the script extender looks up, and
# import only Windows' own DLLs: no MinGW runtime DLL may have to sit beside it in the game.
set -euo pipefail
dll="$1"
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
headers=$("$objdump" -p "$dll")
exported=$(echo "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^\t\[/ {print $NF}' | sort)
expected=$(printf 'SKSEPlugin_Load\nSKSEPlugin_Query\n')
if [ "$exported" != "$expected" ]; then
  echo "unexpected exports of $dll:"
  echo "$exported"
  exit 1
fi
imported=$(echo "$headers" | awk '/DLL Name:/ {print $3}' | sort -u)
foreign=$(echo "$imported" | grep -viE '^(kernel32|user32|advapi32|shell32|ole32|ws2_32|mswsock|msvcrt|ucrtbase|api-ms-win-.*)\.dll$' || true)
if [ -n "$foreign" ]; then
  echo "$dll needs DLLs that are not part of Windows:"
  echo "$foreign"
  exit 1
fi
echo "exports: $(echo $exported)"
echo "imports: $(echo $imported)"
