#!/usr/bin/env bash
# Runs the example models with the runner of a build tree and says where
# each results file is. Usage: tools/run_example.sh [<build-dir> [<model>...]]
# (default build/release, every example model).
#
# Each example model has its side files in examples/<model>/ and its
# library <model>_.dll in the build tree; it runs in a copy under
# <build-dir>/examples/<model>/. To add an example, add its name to
# `examples` below.
set -euo pipefail
examples=(tossvik velmara)

build=${1:-build/release}
shift || true
if [[ $# -gt 0 ]]; then
  examples=("$@")
fi
root=$(cd "$(dirname "$0")/.." && pwd)
# The pneumatic gas data files are found through $TVK (the source root).
export TVK="${TVK:-$root}"
bin="$root/$build/bin"
runner="$bin/OXTALRunner"
if [[ ! -x "$runner" ]]; then
  echo "run: the runner is not built yet ($runner); nothing was simulated."
  exit 1
fi

# run_model <model>: copies the side files and the library into a fresh run
# folder, runs it and prints where the results file is.
run_model() {
  local model=$1
  local sources="$root/examples/$model"
  local library="$bin/${model}_.dll"
  if [[ ! -d "$sources" ]]; then
    echo "run: there is no example model $model (examples/$model)."
    return 1
  fi
  if [[ ! -f "$library" ]]; then
    echo "run: the model library is not built yet ($library); $model was not simulated."
    return 1
  fi
  local rundir="$root/$build/examples/$model"
  rm -rf -- "$rundir"
  mkdir -p -- "$rundir"
  cp -- "$sources/${model}_."{sim,param,data,vl,ssf} "$rundir/"
  chmod u+w -- "$rundir/${model}_."*
  cp -- "$library" "$rundir/"
  echo "run: $runner $rundir/$model"
  local status=0
  "$runner" "$rundir/$model" || status=$?
  local results="$rundir/${model}_.results"
  if [[ $status -eq 0 && -f "$results" ]]; then
    echo "run: the results file of $model is $results"
    echo "run: what the run of $model shows: examples/README.md, section $model"
  else
    echo "run: the run of $model ended with status $status"
    return "$status"
  fi
}

status=0
for model in "${examples[@]}"; do
  run_model "$model" || status=$?
done
exit "$status"
