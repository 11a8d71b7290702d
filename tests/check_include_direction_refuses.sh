#!/usr/bin/env bash
# The include-direction check must refuse what it is there to refuse: in a scratch tree, an
# include up a floor and includes between the two feature folders are each named, and the check
# fails; the same tree without them passes.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{runtime,host,link,game,combat,feedback,plugin}
echo '#include "runtime/runtime.h"' >"$tree/game/fine.cpp"
echo '#include "game/game_knowledge.h"' >"$tree/feedback/fine.cpp"
"$check" "$tree" >/dev/null || { echo "a clean tree was refused"; exit 1; }

echo '#include "combat/hit_events.h"' >"$tree/feedback/planted.cpp"
echo '#include "feedback/monitors.h"' >"$tree/combat/planted.h"
echo '#include "plugin/plugin_entry.h"' >"$tree/host/planted.cpp"
if output=$("$check" "$tree"); then
  echo "planted includes passed the check"
  exit 1
fi
status=0
for expected in 'feedback/planted.cpp:1: feedback/ may not include "combat/hit_events.h"' \
                'combat/planted.h:1: combat/ may not include "feedback/monitors.h"' \
                'host/planted.cpp:1: host/ may not include "plugin/plugin_entry.h"'; do
  grep -qxF "$expected" <<<"$output" || { echo "not named: $expected"; status=1; }
done
exit $status
