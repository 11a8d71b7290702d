#!/usr/bin/env bash
# The plugin's CPU over the tour: plays sim/scenarios/default.json with korvane-sim of the build
# tree TREE (this one by default) against its in-process player service, RUNS times, each on a
# loopback of its own, with build/bin/libplugin_threads_cpu.so of this tree preloaded, which
# counts the CPU time of the threads the plugin starts and of no other. Prints, per run, the
# plugin's threads' CPU per second of the run, and each thread that used at least 0.1 ms with the
# plugin's function that started it.
#
# Usage: bench/tour_cpu.sh [TREE] [RUNS]   (KEEP=1 keeps the raw counts in /tmp)
# TREE needs build/bin/korvane-sim and build/plugins/libSkyrimVR_Korvane.so; an older commit is
# measured the same way from a scratch worktree of it (git worktree add).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tree="$(cd "${1:-$here}" && pwd)"
runs="${2:-3}"
preload="$here/build/bin/libplugin_threads_cpu.so"
plugin="$tree/build/plugins/libSkyrimVR_Korvane.so"
for needed in "$preload" "$plugin" "$tree/build/bin/korvane-sim"; do
  [[ -e "$needed" ]] || { echo "missing: $needed" >&2; exit 2; }
done
out="$(mktemp -d /tmp/korvane-tour-cpu-XXXXXX)"
[[ -n "${KEEP:-}" ]] || trap 'rm -rf "$out"' EXIT

# The function that asked for the thread: the outermost caller inside the plugin that is not the
# runtime's own thread start.
label() {
  local name=""
  for offset in "$@"; do
    local found
    # A return address: the call is the byte before it; the last of the inlined frames is the
    # function the call stands in.
    found="$(addr2line -f -C -i -e "$plugin" "$(printf '0x%x' $((offset - 1)))" | paste - - |
      tail -n 1 | cut -f 1)"
    [[ "$found" == *SpawnDetached* || "$found" == *Runtime* || "$found" == *std::* ]] && continue
    name="$found"
    break
  done
  echo "${name:-?}" | cut -c1-90
}

for run in $(seq 1 "$runs"); do
  (cd "$tree" && KORVANE_THREAD_CPU_OUT="$out/run$run" LD_PRELOAD="$preload" \
    "$here/scripts/own_loopback" ./build/bin/korvane-sim run sim/scenarios/default.json \
    >"$out/sim$run.log" 2>&1) || { echo "run $run failed, see its output:" >&2;
    tail -n 20 "$out/sim$run.log" >&2; exit 1; }
  echo "run $run: $(tail -n 1 "$out/run$run")"
  grep '^thread ' "$out/run$run" | while read -r _ started lived cpu _ callers; do
    us="${cpu#cpu_us=}"
    awk -v us="$us" 'BEGIN { exit !(us >= 100) }' || continue
    # shellcheck disable=SC2086
    printf '  %-14s %-20s %-18s %s\n' "$cpu" "$started" "$lived" "$(label $callers)"
  done
done
