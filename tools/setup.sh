#!/usr/bin/env bash
# Installs what building and testing Kestrel needs, when it is missing.
# As root it uses apt-get; otherwise it names the packages to install.
#   tools/setup.sh build   - compiler, CMake, Ninja, ncursesw, ICU, libcurl and expat (sync)
#   tools/setup.sh test    - the above, GoogleTest, Google Benchmark, SQLite and its shell (the
#                           benchmarks' peer), python3-vobject,
#                           tmux and GNU screen (the terminal tests), clang (libFuzzer,
#                           for the fuzz targets), CUPS with its clients (printing
#                           through a private cupsd), mandoc (the manual pages'
#                           lint), bash-completion and Radicale (a CardDAV server
#                           the sync tests start on the loopback)
set -euo pipefail

want=(g++ cmake ninja-build pkg-config libncurses-dev libicu-dev libcurl4-openssl-dev libexpat1-dev)
if [ "${1:-build}" = test ]; then
  want+=(libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3 python3 python3-vobject tmux screen clang
         cups cups-client cups-bsd mandoc bash-completion liblmdb-dev radicale)
fi

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Kestrel needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
