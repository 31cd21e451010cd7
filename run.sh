#!/usr/bin/env bash
# Builds the address book and starts it in this terminal, in the data
# directory ($KESTREL_DATA, default ~/.local/share/kestrel), which receives the
# shipped files on first use: the settings file, the help file, and the states
# list imported into a new ADDRST.DAT. Arguments are passed to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup.sh" build
cmake -S "$here" -B "$here/build" -G Ninja -DKESTREL_BENCH=OFF >/dev/null
cmake --build "$here/build" --target address kestrel shipped_files >/dev/null
data=${KESTREL_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/kestrel}
new_directory=0
[ -d "$data" ] || new_directory=1
mkdir -p "$data"
for f in "$here"/build/shipped/*; do
  [ -e "$f" ] || continue
  [ -e "$data/$(basename "$f")" ] || cp "$f" "$data/"
done
# The help file is program text, not data: kept up to date.
cmp -s "$here/build/shipped/ADDRESS.HLP" "$data/ADDRESS.HLP" || cp "$here/build/shipped/ADDRESS.HLP" "$data/"
if [ $new_directory = 1 ]; then
  (cd "$data" && "$here/build/tools/kestrel" create ADDRST >/dev/null 2>&1 &&
    "$here/build/tools/kestrel" import ADDRST.DAT --format csv "$here/app/shipped/ADDRST.csv" >/dev/null 2>&1)
fi
echo "Kestrel address book: data directory $data"
cd "$data"
exec "$here/build/app/address" "$@"
