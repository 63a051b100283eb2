#!/usr/bin/env bash
# Configures and builds one flavour: "release" (optimised), "sanitize"
# (debug, with AddressSanitizer and UndefinedBehaviorSanitizer), "linux32"
# (32-bit x86, static, for user-mode emulation), or "win32" and "win64" (the
# Windows program, cross-built with MinGW-w64). Further
# arguments name the targets to build; without them, everything.
#
#     scripts/build.sh [FLAVOUR] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
mingw=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
case "$flavour" in
  release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DSERVER_SANITIZE=ON) ;;
  linux32) options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake) ;;
  win32) options=("${mingw[@]}" -DMINGW_ARCH=i686) ;;
  win64) options=("${mingw[@]}" -DMINGW_ARCH=x86_64) ;;
  *) echo "usage: $0 [release|sanitize|linux32|win32|win64] [TARGET...]" >&2; exit 2 ;;
esac

cmake -S . -B "build/$flavour" -G Ninja "${options[@]}" >/dev/null
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "build/$flavour" "${targets[@]}"
