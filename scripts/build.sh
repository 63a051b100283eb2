#!/usr/bin/env bash
# Configures and builds one flavour: "release" (optimised), "sanitize"
# (debug, with AddressSanitizer and UndefinedBehaviorSanitizer), or "win32"
# and "win64" (the Windows program, cross-built with MinGW-w64).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DSERVER_SANITIZE=ON) ;;
  win32) options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake) ;;
  win64) options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake) ;;
  *) echo "usage: $0 [release|sanitize|win32|win64]" >&2; exit 2 ;;
esac

cmake -S . -B "build/$flavour" -G Ninja "${options[@]}" >/dev/null
cmake --build "build/$flavour"
