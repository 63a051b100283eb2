#!/usr/bin/env bash
# Builds the program and its tests for 32-bit x86 Linux and runs them under
# user-mode emulation: the unit and service tests themselves, and the host's
# tests of the built program against the 32-bit one through SERVER_LAUNCHER.
# The shared code then runs with the 32-bit size_t, long and pointers that
# the Windows program has, which this kernel cannot run natively.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh g++-multilib qemu-user-static

scripts/build.sh linux32
[ -x build/release/tests/program_tests ] || scripts/build.sh release

ctest --test-dir build/linux32 --output-on-failure
SERVER_LAUNCHER=qemu-i386-static SERVER_BINARY=$(pwd)/build/linux32/server build/release/tests/program_tests
