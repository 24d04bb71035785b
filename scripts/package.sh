#!/usr/bin/env bash
# Builds the two Debian packages, orvane-client and orvane-server, in build/package (a release
# build installed under /usr, without tests and benchmarks), lists their contents and runs
# lintian on them when it is installed.
#
#   bash scripts/package.sh        # -> build/package/packages/orvane-{client,server}_*.deb
set -euo pipefail

cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)

status=0
for deb in "$build"/packages/*.deb; do
  echo "== $deb"
  dpkg-deb --field "$deb"
  dpkg-deb --contents "$deb"
  if command -v lintian >/dev/null; then
    echo "-- lintian"
    lintian --tag-display-limit 0 "$deb" || status=$?
  fi
done
exit $status
