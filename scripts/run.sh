#!/usr/bin/env bash
# Installs what is missing, builds the server and serves the sample tree.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release server
echo "Serving $(pwd)/sample: open http://localhost:55123/site/www/home.html (Ctrl+C stops it)"
cd sample
exec ../build/release/server site
