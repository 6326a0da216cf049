#!/usr/bin/env bash
# Runs example models with the runner of a build tree and says where each
# results file is. Usage:
#   tools/run_example.sh [<build-dir> [<example>...]]
# (default build/release, the examples listed below). An example is named by
# its folder under examples/ (tossvik, velmara, velmara/energy, own_model) or
# by its model's name (oscillator for own_model).
#
# Each example folder holds the side files of one model (<model>_.sim,
# .param, .data, .vl, .ssf); its library <model>_.dll comes from the build
# tree. It runs in a copy under <build-dir>/examples/<folder>/ (a folder
# within an example's folder, velmara/energy, under velmara-energy), where the
# runner's output goes to run.log beside the results file; the script
# prints the runner's last line and, when the run fails, the end of the log.
# To add an example to `make run`, add its folder to `examples` below.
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
case "$build" in
  /*) tree=$build ;;
  *) tree=$root/$build ;;
esac
bin="$tree/bin"
runner="$bin/OXTALRunner"
if [[ ! -x "$runner" ]]; then
  echo "run: the runner is not built yet ($runner); nothing was simulated."
  exit 1
fi

# find_example <name>: sets folder (relative to examples/) and model.
find_example() {
  local name=$1 sim
  folder=
  model=
  if [[ -d "$root/examples/$name" ]]; then
    sim=$(find "$root/examples/$name" -maxdepth 1 -name '*_.sim' -print -quit)
    [[ -n "$sim" ]] && folder=$name
  else
    sim=$(find "$root/examples" -mindepth 2 -maxdepth 2 -name "${name}_.sim" -print -quit)
    [[ -n "$sim" ]] && folder=${sim#"$root/examples/"} && folder=${folder%/*}
  fi
  [[ -n "$folder" ]] || return 1
  model=$(basename "$sim" _.sim)
}

# run_example <name>: copies the side files and the library into a fresh
# run folder, runs it and prints where the results file is.
run_example() {
  local folder model
  if ! find_example "$1"; then
    echo "run: there is no example $1 (no folder examples/$1 with a model's side files, no model $1 in examples/)."
    return 1
  fi
  local sources="$root/examples/$folder"
  local library="$bin/${model}_.dll"
  if [[ ! -f "$library" ]]; then
    echo "run: the model library is not built yet ($library); $folder was not simulated."
    return 1
  fi
  local rundir="$tree/examples/${folder//\//-}"
  rm -rf -- "$rundir"
  mkdir -p -- "$rundir"
  cp -- "$sources/${model}_."{sim,param,data,vl,ssf} "$rundir/"
  chmod u+w -- "$rundir/${model}_."*
  cp -- "$library" "$rundir/"
  echo "run: $runner $rundir/$model"
  local status=0
  "$runner" "$rundir/$model" >"$rundir/run.log" 2>&1 || status=$?
  local results="$rundir/${model}_.results"
  if [[ $status -eq 0 && -f "$results" ]]; then
    echo "run: $(tail -n 1 "$rundir/run.log") (the runner's output: $rundir/run.log)"
    echo "run: the results file of $folder is $results"
    echo "run: what the run of $folder shows: examples/README.md, section ${folder%%/*}"
  else
    echo "run: the run of $folder ended with status $status; the end of $rundir/run.log:"
    tail -n 20 "$rundir/run.log"
    [[ $status -ne 0 ]] || status=1
    return "$status"
  fi
}

status=0
for example in "${examples[@]}"; do
  run_example "$example" || status=$?
done
exit "$status"
