#!/usr/bin/env bash
# Unpacks the release archive as a mod manager does (its top level is the game's Data folder)
# and checks what a player gets: exactly the expected files, the DLL with its two entry points
# and its version resource, and the game scripts and sources the build made and holds.
#   check_release_archive.sh ARCHIVE SOURCE_DIR COMPILED_SCRIPTS_DIR VERSION
set -euo pipefail
archive="$1" source_dir="$2" scripts_dir="$3" version="$4"
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
windres="${WINDRES:-x86_64-w64-mingw32-windres}"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

case "$archive" in
*/SkyrimVR_Korvane-"$version".zip) ;;
*) fail "the archive $archive is not named after version $version" ;;
esac
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
unzip -q "$archive" -d "$data"

expected=(SKSE/Plugins/SkyrimVR_Korvane.dll SkyrimVR_Korvane-README.txt)
[ -f "$source_dir/plugin/SkyrimVR_Korvane.ini" ] && expected+=(SKSE/Plugins/SkyrimVR_Korvane.ini)
for source in "$source_dir"/papyrus/*.psc; do
  class=$(basename "$source" .psc)
  expected+=("Scripts/$class.pex" "Scripts/Source/$class.psc")
done
wanted=$(printf '%s\n' "${expected[@]}" | sort)
found=$(cd "$data" && find . -type f | sed 's|^\./||' | sort)
if [ "$found" != "$wanted" ]; then
  fail "the archive's files differ from the layout mod managers install"
  diff <(echo "$wanted") <(echo "$found") || true
fi
for class in Korvnae_PluginScript Kovrane_PluginScript; do
  [ -f "$data/Scripts/$class.pex" ] || fail "Scripts/$class.pex is missing"
done

# The scripts are the ones this build compiled; sources, settings and the player's README are
# the source tree's.
for source in "$source_dir"/papyrus/*.psc; do
  class=$(basename "$source" .psc)
  cmp -s "$data/Scripts/$class.pex" "$scripts_dir/$class.pex" ||
    fail "Scripts/$class.pex is not the $class.pex the build compiled"
  cmp -s "$data/Scripts/Source/$class.psc" "$source" || fail "Scripts/Source/$class.psc differs"
done
if [ -f "$source_dir/plugin/SkyrimVR_Korvane.ini" ]; then
  cmp -s "$data/SKSE/Plugins/SkyrimVR_Korvane.ini" "$source_dir/plugin/SkyrimVR_Korvane.ini" ||
    fail "SKSE/Plugins/SkyrimVR_Korvane.ini differs from plugin/SkyrimVR_Korvane.ini"
fi
cmp -s "$data/SkyrimVR_Korvane-README.txt" "$source_dir/release/SkyrimVR_Korvane-README.txt" ||
  fail "SkyrimVR_Korvane-README.txt differs from release/SkyrimVR_Korvane-README.txt"

dll="$data/SKSE/Plugins/SkyrimVR_Korvane.dll"
exported=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
[ "$exported" = "SKSEPlugin_Load SKSEPlugin_Query " ] ||
  fail "the DLL exports '$exported', not the two entry points"

# windres reads a PE file's resources back as resource script.
resources=$("$windres" --input-format=coff --output-format=rc -i "$dll" 2>&1) ||
  fail "the DLL's resources cannot be read: $resources"
numbers="${version//./, }, 0"  # as windres prints them
for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" "FILETYPE 0x2" \
  "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
  "VALUE \"ProductName\", \"SkyrimVR_Korvane\"" "VALUE \"OriginalFilename\", \"SkyrimVR_Korvane.dll\"" \
  "VALUE \"FileDescription\", \"SkyrimVR_Korvane: "; do
  grep -qF -- "$line" <<<"$resources" || fail "the DLL's version resource lacks: $line"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures problems in $archive"
  exit 1
fi
echo "$archive: ${#expected[@]} files as a mod manager installs them, version $version"
