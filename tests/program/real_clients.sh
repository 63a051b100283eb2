#!/usr/bin/env bash
# Real clients against the built server on a copy of the sample tree: curl
# and wget fetch and resume downloads, and a headless browser loads a page
# with its style sheet, script and image. Exits 77 (skipped) when a client
# is not installed.
set -euo pipefail

server=${SERVER_BINARY:-${BUILT_SERVER:?the path of the built server}}
sample=${SAMPLE_TREE:?the sample tree}
launcher=${SERVER_LAUNCHER:-}
base=http://127.0.0.1:55123/site

for tool in curl wget chromium; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$sample" "$work/tree"
head -c 3000000 /dev/urandom > "$work/tree/files/download.bin"

cd "$work/tree"
$launcher "$server" site &
pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.05; done

fail() { echo "FAILED: $*"; exit 1; }

# Whole files, byte for byte, with the type of their extension.
curl -sf -o "$work/home.html" "$base/www/home.html"
cmp "$work/home.html" www/home.html || fail "curl: home.html differs"
[ "$(curl -s -o /dev/null -w '%{content_type}' "$base/www/css/main.css")" = "text/css" ] || fail "curl: css type"

# Resumed downloads: the first part is on disk, the client asks for the rest.
head -c 1234567 files/download.bin > "$work/curl.bin"
curl -sf -C - -o "$work/curl.bin" "$base/files/download.bin"
cmp "$work/curl.bin" files/download.bin || fail "curl -C -: resumed download differs"

head -c 765432 files/download.bin > "$work/wget.bin"
wget -q -c -O "$work/wget.bin" "$base/files/download.bin"
cmp "$work/wget.bin" files/download.bin || fail "wget -c: resumed download differs"

# A listing whose links lead to the files.
curl -sf "$base/files/" | grep -q '<a href="read%20me.txt">read me.txt</a>' || fail "listing"
curl -sf -o "$work/readme.txt" "$base/files/read%20me.txt"
cmp "$work/readme.txt" "files/read me.txt" || fail "a file reached from the listing differs"

# A page with its style sheet, script and image, as a browser renders it.
dom=$(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --virtual-time-budget=5000 --dump-dom "$base/www/home.html" 2>/dev/null)
echo "$dom" | grep -q "The script ran, the style sheet applied, the image loaded." \
  || fail "browser: $(echo "$dom" | grep -o '<p id="status">[^<]*')"

echo "curl, wget and the browser were served correctly"
