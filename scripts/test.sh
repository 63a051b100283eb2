#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: optimised,
# and in a debug build under the sanitizers, which stop at the first report.
set -euo pipefail
cd "$(dirname "$0")/.."

# curl, wget and a headless browser act as real clients in one test; the
# fuzz targets need clang and its libFuzzer runtime.
scripts/install-deps.sh curl wget chromium clang libclang-rt-14-dev
jobs=$(nproc)

scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j "$jobs"

# Root reads every file whatever its mode, so the tests of unreadable files
# skip themselves; run them again as an unprivileged user.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env \
    build/release/tests/program_tests --gtest_filter='*CannotBeOpened*'
fi

scripts/build.sh sanitize
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# Every parser of outside input under libFuzzer for half a minute each; a
# crash input is left in build/fuzz/crashes.
fuzz/run.sh 30

scripts/test-linux32.sh
scripts/test-windows.sh
