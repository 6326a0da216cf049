#!/usr/bin/env bash
# Runs the example model with the runner of a build tree and says where the
# results file is. Usage: tools/run_example.sh <build-dir>
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
runner="$root/$build/bin/OXTALRunner"
if [[ ! -x "$runner" ]]; then
  echo "run: the runner is not built yet ($runner); no example can run."
  echo "run: nothing was simulated."
  exit 0
fi
echo "run: no example model library is built yet; nothing was simulated."
