#!/usr/bin/env bash
# Test fixture of the installed runtime: a Release build of the source tree
# (only what the installation holds, the own-model example and the two
# example models), its installation into a fresh prefix and its Debian
# package.
#   build_install.sh <source root> <work folder> <jobs> [<compiler launcher>]
# Leaves <work>/build (build tree, the package in it) and <work>/prefix.
set -euo pipefail
source_root=$1
work=$2
jobs=$3
launcher=${4:-}

options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF)
if [[ -n "$launcher" ]]; then
  options+=("-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" "-DCMAKE_C_COMPILER_LAUNCHER=$launcher")
fi
mkdir -p "$work"
cmake -S "$source_root" -B "$work/build" "${options[@]}" >"$work/configure.log"
cmake --build "$work/build" -j "$jobs" --target tavrik_installed_parts oscillator_ velmara_ tossvik_ \
  >"$work/build.log"
rm -rf "$work/prefix"
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log"
rm -f "$work/build"/tavrik_*.deb
(cd "$work/build" && cpack -G DEB >"$work/package.log")
echo "installed into $work/prefix; package: $(ls "$work/build"/tavrik_*.deb)"
