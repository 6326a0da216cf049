#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time and prints the
# executions per target. Usage: tools/run_fuzz.sh <build-dir> [seconds per target]
#
# Each target starts from its seeds: the committed ones in fuzz/seeds/<name>
# (among them the reproducer of each fault the readers were mended for) and
# the test fixtures of its readers, prefixed with the byte that chooses the
# reader where a target serves several. The corpus grows in
# <build-dir>/fuzz/corpus/<name>; findings land in <build-dir>/fuzz/findings.
# Exit status 1 when a target reported a crash, a sanitizer finding (leaks
# included), a hang or an out-of-memory.
set -euo pipefail
build=${1:?usage: tools/run_fuzz.sh <build-dir> [seconds]}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
bin="$build/fuzz/bin"
work="$build/fuzz"
tables="$root/tests/runtime/tables/fixtures"
models="$root/tests/models"
runner="$root/tests/runner/fixture"

# seed <target> <prefix> <file>...: one seed per file, the prefix before it.
seed() {
  local target=$1 prefix=$2
  shift 2
  local dir="$work/seeds/$target" file
  mkdir -p "$dir"
  for file in "$@"; do
    { printf '%s' "$prefix"; cat "$file"; } >"$dir/$(basename "$file").$(printf '%s' "$prefix" | od -An -tx1 | tr -d ' \n')"
  done
}

targets="results_file run_settings parameter_data runner_lists tables units expressions global_params
    gas_files contact_shapes thermal_hydraulic_files two_phase_user_files"

rm -rf "$work/seeds"
for target in $targets; do
  mkdir -p "$work/seeds/$target"
  cp "$root/fuzz/seeds/$target/"* "$work/seeds/$target/" 2>/dev/null || true
done
seed run_settings 0 "$models"/slope*/*_.sim "$runner"/decay_.sim
seed run_settings 2 "$models"/slope*/*_.ssf "$runner"/decay_.ssf
seed parameter_data "" "$models"/slope*/*_.data "$runner"/decay_.data
seed runner_lists 1 "$models"/slope*/*_.vl "$runner"/decay_.vl
seed runner_lists 2 "$models"/slope*/*_.ssf
for model in "$models"/slopeode "$models"/slopedae; do
  name=$(basename "$model")
  { printf '0'; cat "$model/${name}_.param"; printf '\0'; cat "$model/${name}_.data"; } \
    >"$work/seeds/runner_lists/${name}_param_data"
done
# Tables: the first byte's low four bits choose the reader, its bit of value
# 16 asks for units ("0".."9", ":" and ";" with units, "@".."K" without).
table_seed() {
  local with=$1 without=$2
  shift 2
  seed tables "$with" "$@"
  seed tables "$without" "$@"
}
table_seed 0 @ "$tables"/list*.0d
table_seed 1 A "$tables"/curve*.1d
table_seed 2 B "$tables"/grid*
table_seed 3 C "$tables"/grid.3d
table_seed 4 D "$tables"/family*.t1d
table_seed 5 E "$tables"/family*.t3d
table_seed 6 F "$tables"/matrix*.xy
table_seed 7 G "$tables"/lines*.ml
table_seed 8 H "$tables"/surface*.rsm
table_seed 9 I "$tables"/model*.jac
table_seed : J "$tables"/model*.ssp
table_seed ';' K "$tables"/curve.1d "$tables"/surface.rsm

# Gas data files: the first byte ("0" to "3") chooses the reader.
gasdata="$root/libpn/data/nasa_properties"
seed gas_files 0 "$gasdata"/*_eos.data
seed gas_files 1 "$gasdata"/*_cp_h_s.data
seed gas_files 2 "$gasdata"/*_mu.data
seed gas_files 3 "$gasdata"/*_lambda.data
# Contact shapes start from the committed seeds alone.

# Thermal-hydraulic fluid files: the first byte modulo 4 chooses the reader
# (the master/slave file comes from the committed seeds), the byte divided
# by 4 its option: the cavitation model of a characteristic file ("1" none,
# "9" gas and vapour), the law of a table of temperature and pressure ("2"
# dynamic viscosity, "6" kinematic viscosity, ":" conductivity). The
# vapour-pressure laws are two tables separated by a NUL byte: the low law
# of the water data and, as the high law, the same table doubled.
thdata="$root/libraries/thermal_hydraulic/data"
seed thermal_hydraulic_files 1 "$thdata"/water_characteristic.data
seed thermal_hydraulic_files 9 "$thdata"/water_characteristic.data
# The grid of the table fixtures with the units of each law.
mkdir -p "$work/laws"
for law in "2 cP" "6 cSt" ": W/m/degC"; do
  sed -e 's|^# axis1_unit = m$|# axis1_unit = degC|' -e 's|^# axis2_unit = s$|# axis2_unit = barA|' \
    -e "s|^# table_unit = kg\$|# table_unit = ${law#* }|" "$tables/grid.2d" >"$work/laws/grid_law.2d"
  seed thermal_hydraulic_files "${law%% *}" "$tables"/grid*.2d "$tables"/curve.1d "$work/laws/grid_law.2d"
done
{ printf '3'; awk '/^#/ { print; next } { print $1, 2 * $2 }' "$thdata"/water_pvapl.data; printf '\0'
  cat "$thdata"/water_pvapl.data; } >"$work/seeds/thermal_hydraulic_files/water_pvap_laws"

# Two-phase user fluid files: the first byte modulo 8 chooses the reader
# ("0" to "3": the Younglove, JANAF and polynomial ideal-gas and the
# Younglove conductivity coefficients; "6" the surface-tension expression of
# T); the composite transport and MBWR readers, which take several files,
# start from the committed seeds.
for reader in 0 1 2 3; do
  seed two_phase_user_files "$reader" "$tables"/list*.0d "$thdata"/water_characteristic.data
done
seed two_phase_user_files 6 "$thdata"/water_pvaph.expr

status=0
printf '%-24s %12s %8s %s\n' target executions seconds result
for target in $targets; do
  corpus="$work/corpus/$target"
  findings="$work/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$work/$target.log"
  result=ok
  if ! ASAN_OPTIONS=detect_leaks=1 "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "$work/seeds/$target" >"$log" 2>&1; then
    result="FINDING (see $log and $findings)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  printf '%-24s %12s %8s %s\n' "$target" "${runs:-?}" "${time:-?}" "$result"
done
exit $status
