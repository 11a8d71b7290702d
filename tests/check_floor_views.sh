#!/usr/bin/env bash
# The build itself refuses an include that runs up a floor: each floor is compiled seeing only its
# own folder and those of the floors it links. For every floor, this includes a header of every
# plugin folder with exactly that floor's include folders and checks that the ones found are the
# floors tests/check_include_direction.sh allows it, no more and no fewer.
# Arguments: COMPILER SOURCE_ROOT FOLDER=INCLUDE_DIR[:INCLUDE_DIR...] ...
set -euo pipefail
compiler=$1
root=$2
shift 2
# The one table of which floor may include which.
source <(sed -n '/^declare -A allowed=(/,/^)/p' "$root/tests/check_include_direction.sh")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"  # nothing resolves from the folder the compiler runs in

status=0
for entry in "$@"; do
  folder=${entry%%=*}
  flags=()
  IFS=: read -ra includes <<<"${entry#*=}"
  for include in "${includes[@]}"; do flags+=(-I "$include"); done
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "$folder/: a floor the include table does not know"
    status=1
    continue
  fi
  for target in "${!allowed[@]}"; do
    header=$(cd "$root" && ls "$target"/*.h | head -n 1)
    if printf '#include "%s"\n' "$header" |
      "$compiler" -std=c++20 -E -x c++ - "${flags[@]}" >/dev/null 2>&1; then
      found=yes
    else
      found=no
    fi
    if [[ " ${allowed[$folder]} " == *" $target "* ]]; then expected=yes; else expected=no; fi
    if [ "$found" != "$expected" ]; then
      if [ "$found" = yes ]; then
        echo "$folder/ compiles an include of \"$header\", which runs up a floor"
      else
        echo "$folder/ cannot include \"$header\" from a floor below it"
      fi
      status=1
    fi
  done
done
exit $status
