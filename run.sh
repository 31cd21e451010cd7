#!/usr/bin/env bash
# Builds the address book (in build-run/, a build of its own, so the test
# build's settings are never touched) and starts it in this terminal. The
# program finds and, on its first start, makes and seeds its data directory
# itself (address(1): --dir, KESTREL_DATA, the current directory when it holds
# the address book, else ~/.local/share/kestrel). Arguments are passed to it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup.sh" build
cmake -S "$here" -B "$here/build-run" -G Ninja -DKESTREL_BENCH=OFF >/dev/null
cmake --build "$here/build-run" --target address kestrel shipped_files >/dev/null
exec "$here/build-run/app/address" "$@"
