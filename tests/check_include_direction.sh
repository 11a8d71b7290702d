#!/usr/bin/env bash
# The plugin's folders are floors: each may include only itself and the floors below it. The two
# feature folders, combat/ and feedback/, stand side by side: neither includes the other.
# Prints every include that runs against that direction, with its file and line, and fails.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

declare -A allowed=(
  [runtime]="runtime"
  [host]="host runtime"
  [backend]="backend host runtime"
  [link]="link runtime"
  [game]="game host runtime"
  [combat]="combat game link host runtime"
  [feedback]="feedback game link host runtime"
  [plugin]="plugin feedback combat game link backend host runtime"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    included=$(sed -E 's/.*#include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
    target=${included%%/*}
    [ "$target" = "$included" ] && continue  # a header beside it, or a library's
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      if [[ " runtime host backend link game combat feedback plugin sim tests bench fuzz " == *" $target "* ]]; then
        echo "$file:$line: $folder/ may not include \"$included\""
        status=1
      fi
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
done
exit $status
