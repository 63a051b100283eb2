#!/usr/bin/env bash
# Cross-builds the 32-bit and the 64-bit Windows program and runs every test
# against the 64-bit one under Wine: the test programs themselves, and the
# host's tests of the built program through SERVER_LAUNCHER. (These machines
# run no 32-bit x86 code, so the 32-bit build is built but not run.)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64
jobs=$(nproc)

scripts/build.sh win32
scripts/build.sh win64
[ -x build/release/tests/program_tests ] || scripts/build.sh release

export WINEPREFIX=$(mktemp -d /tmp/wine-XXXXXX) WINEDEBUG=-all LANG=C.UTF-8
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# A resident wine server and a booted prefix keep each start to a fraction
# of a second.
wineserver -p
wine wineboot -i >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null
# A crash must end the program with its exception code, not wait in a
# debugger and let the run pass.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1

ctest --test-dir build/win64 --output-on-failure -j "$jobs"

# The host's tests of the program, against the Windows one. Each test suite
# starts the program once, so the test program runs whole rather than a
# process per test, which would start Wine hundreds of times.
export SERVER_LAUNCHER=wine SERVER_BINARY=$(pwd)/build/win64/server.exe SERVER_IS_WINDOWS=1
build/release/tests/program_tests
SAMPLE_TREE=$(pwd)/sample tests/program/real_clients.sh
