#!/usr/bin/env bash
# The plugin must export exactly the two entry points the script extender looks up, with C linkage.
set -euo pipefail
library="$1"
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWwDdBbRrVvi]$/ {print $3}' | sort)
expected=$(printf 'SKSEPlugin_Load\nSKSEPlugin_Query\n')
if [ "$exported" != "$expected" ]; then
  echo "unexpected exports of $library:"
  echo "$exported"
  exit 1
fi
echo "exports: $(echo $exported)"
