#!/usr/bin/env bash
# Runs the soak for as long as asked against the optimised build, or the
# sanitizer build with "sanitize":
#
#     tests/soak/run.sh [SECONDS] [CLIENTS] [release|sanitize]
#
# SECONDS (default 300) is the length of the load, CLIENTS (default 300) how
# many clients run at once. SOAK_SEED repeats an earlier run's dice.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-300}
clients=${2:-300}
flavour=${3:-release}

scripts/install-deps.sh
scripts/build.sh "$flavour"
SOAK_SECONDS=$seconds SOAK_CLIENTS=$clients "build/$flavour/tests/soak/soak_tests"
