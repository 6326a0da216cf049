#!/usr/bin/env bash
# Installs the Debian packages the build needs, if any are missing.
# Idempotent and quiet when everything is already there.
#   tools/bootstrap.sh          build and test dependencies (python3 with numpy,
#                               mpmath and iapws runs the data generators that
#                               tests rerun and compare, with scipy the examples'
#                               reference runs that tests compare with the
#                               model libraries' results; dpkg-dev makes and reads
#                               the Debian package; clang-format-14 checks the
#                               layout of the sources)
#   tools/bootstrap.sh --bench  also the packages the benchmarks compare against
#   tools/bootstrap.sh --fuzz   also clang and its libFuzzer and sanitizer
#                               run-time (make fuzz)
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config
  qt6-base-dev
  libboost-dev libboost-system-dev libboost-serialization-dev
  libzmq3-dev cppzmq-dev
  libexpat1-dev liblapack-dev libblas-dev
  googletest libgtest-dev
  dpkg-dev binutils
  libxml2-utils
  python3 python3-numpy python3-mpmath python3-iapws python3-scipy
  clang-format-14
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libsundials-dev)
fi
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "bootstrap: done"
