#!/usr/bin/env bash
# Runs the example models with the runner of a build tree and says where
# their results files are. Usage: tools/run_example.sh <build-dir>
#
# The examples: the explicit test model slopeode (two masses on inclines
# held by springs whose anchor follows a square wave), side files from
# tests/models/slopeode; the implicit model velmara (a pneumatic gripper),
# side files from examples/velmara. Libraries come from the build tree.
set -euo pipefail
# The pneumatic gas data files are found through $TVK (the source root).
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
export TVK="${TVK:-$root}"
bin="$root/$build/bin"
runner="$bin/OXTALRunner"
if [[ ! -x "$runner" ]]; then
  echo "run: the runner is not built yet ($runner); nothing was simulated."
  exit 1
fi
for model in slopeode velmara; do
  library="$bin/${model}_.dll"
  sides="$root/examples/$model"
  [[ -f "$sides/${model}_.sim" ]] || sides="$root/tests/models/$model"
  if [[ ! -f "$library" ]]; then
    echo "run: the example model library is not built yet ($library); nothing was simulated."
    exit 1
  fi
  rundir="$root/$build/examples/$model"
  rm -rf "$rundir"
  mkdir -p "$rundir"
  cp "$sides/${model}_."{sim,param,data,vl,ssf} "$rundir/"
  chmod u+w "$rundir/${model}_."*
  cp "$library" "$rundir/"
  echo "run: $runner $rundir/$model"
  status=0
  "$runner" "$rundir/$model" || status=$?
  results="$rundir/${model}_.results"
  if [[ $status -eq 0 && -f "$results" ]]; then
    echo "run: the results file is $results"
  else
    echo "run: the run ended with status $status"
    exit $status
  fi
done
