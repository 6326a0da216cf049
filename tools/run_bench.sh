#!/usr/bin/env bash
# Runs every benchmark of bench/ from a build tree and prints its tables.
# Usage: tools/run_bench.sh [<build-dir>] (default build/bench)
#
# Standard output gets the tables alone: what the benchmarks and the models
# they run print on standard error (the models' own text among it) goes to
# <build-dir>/bench.log, one section per benchmark; a benchmark that fails
# has the end of its section printed.
#
# The benchmarks are the programs that bench/*/CMakeLists.txt add, each run
# with its default arguments (the ones below get their arguments here), and
# the comparison scripts bench/*/*.py, each given the program it drives.
# Programs that only serve another benchmark are not run on their own. A
# benchmark that fails is reported and the others still run; the exit status
# is 1 when any failed.
set -uo pipefail

build=${1:-build/bench}
root=$(cd "$(dirname "$0")/.." && pwd)
export TVK="${TVK:-$root}"
if [[ ! -d "$build" ]]; then
  echo "bench: there is no build tree $build; run make bench."
  exit 1
fi
build=$(cd "$build" && pwd)

# The comparison scripts run under Debian's python3, for which
# tools/bootstrap.sh installs numpy and scipy (as their first lines say); a
# python3 found earlier in PATH may have neither.
python=/usr/bin/python3

# Programs that serve another benchmark.
helpers=(ode_trace bench_echo_slave startup_floor_qt startup_floor_plain)

# find_program <name>: the built program of that name in the build tree.
find_program() {
  find "$build" -type f -perm -u+x -name "$1" -not -path '*/CMakeFiles/*' -print -quit
}

scratch=$(mktemp -d /tmp/tvk_bench_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
log="$build/bench.log"
echo "What the benchmarks printed on standard error, $(date -u '+%Y-%m-%d %H:%M:%S UTC')" >"$log"

failed=()
# run <label> <command...>: runs one benchmark under a banner, its standard
# error into its section of the log.
run() {
  local label=$1
  shift
  echo
  echo "=== $label"
  printf '\n=== %s\n' "$label" >>"$log"
  local start
  start=$(wc -l <"$log")
  if ! (cd "$scratch" && "$@" 2>>"$log"); then
    echo "bench: $label failed; the end of its section of $log:"
    tail -n +"$((start + 1))" "$log" | tail -n 20
    failed+=("$label")
  fi
}

mapfile -t programs < <(sed -n 's/^[[:space:]]*add_executable(\([A-Za-z0-9_]*\).*/\1/p' \
                          "$root"/bench/*/CMakeLists.txt)
for name in "${programs[@]}"; do
  [[ " ${helpers[*]} " == *" $name "* ]] && continue
  program=$(find_program "$name")
  if [[ -z "$program" ]]; then
    echo
    echo "=== $name"
    echo "bench: $name is not built"
    failed+=("$name")
    continue
  fi
  case "$name" in
    # Writes its test files into the folder it is given.
    bench_results_writer) run "$name" "$program" "$scratch" ;;
    *) run "$name" "$program" ;;
  esac
done

# The comparison scripts: each names the program it drives in its usage
# line ("make bench && bench/<dir>/<script>.py [build/bench/bin/<program>]");
# a Python file without one is a module of the others.
for script in "$root"/bench/*/*.py; do
  name=$(basename "$script")
  driven=$(sed -n 's|.*make bench && bench/.*\.py \[build/bench/bin/\([A-Za-z0-9_]*\)\].*|\1|p' "$script" | head -n 1)
  [[ -z "$driven" ]] && continue
  program=$(find_program "$driven")
  if [[ -z "$program" ]]; then
    echo
    echo "=== $name"
    echo "bench: $driven, which $name drives, is not built"
    failed+=("$name")
    continue
  fi
  run "$name" "$python" "$script" "$program"
done

echo
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "bench: failed: ${failed[*]} (what they printed on standard error: $log)"
  exit 1
fi
echo "bench: every benchmark ran; what they and their models printed besides the tables is in $log"
