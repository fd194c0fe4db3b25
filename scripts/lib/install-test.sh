#!/usr/bin/env bash
# Installs the release build into a scratch prefix, then builds the consumer
# of tests/install once through find_package(QmKernel) and once through
# pkg-config, and runs both against the installed library.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target QmKernel
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/release --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libQmKernel.so' | head -n 1)")

cmake -S tests/install -B "$prefix/build-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/build-cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$prefix/build-cmake/consumer" "$prefix/cmake.bin"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046 # pkg-config prints several flags
g++ -std=c++17 tests/install/QmInstallConsumer.cpp -o "$prefix/consumer-pc" $(pkg-config --cflags --libs QmKernel)
LD_LIBRARY_PATH="$libdir" "$prefix/consumer-pc" "$prefix/pc.bin"
echo "install test: both consumers built and ran against the installed library"
