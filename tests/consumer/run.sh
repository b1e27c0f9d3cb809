#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs the consumer
# project against it, once through find_package and once through pkg-config,
# and checks the installed library's exports and converter.
set -euo pipefail
build=$1 source=$2 expected_symbols=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name 'libgetcode.so.1' | head -n 1)
cmake -DLIBRARY="$library" -DEXPECTED="$expected_symbols" \
      -P "$source/tests/CheckExports.cmake"

# The converter finds the library relative to itself, wherever the prefix is.
"$work/prefix/bin/xml2code" --version

for mode in OFF ON; do
  cmake -S "$source/tests/consumer" -B "$work/consumer-$mode" -G Ninja \
        -DGETCODE_USE_PKG_CONFIG=$mode -DCMAKE_PREFIX_PATH="$work/prefix" \
        >/dev/null
  cmake --build "$work/consumer-$mode" >/dev/null
  LD_LIBRARY_PATH="$(dirname "$library")" "$work/consumer-$mode/consumer"
done
