#!/usr/bin/env bash
# Runs lintian's checks of shared libraries and maintainer scripts on what the packages carry:
# the build installed into a staging /usr (every program, module and library the packages
# install) and the server package's maintainer scripts, put together in one package. Only those
# checks run (the staging package is no real package: its paths, version and documentation are
# not what scripts/package.sh builds, and lintian would rightly complain about them). Exits 77
# (skipped) without lintian or dpkg-deb.
#
#   lintian-test.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail

build="$1"
source="$2"
cmake="${3:-cmake}"
if ! command -v lintian >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "lintian-test: lintian o dpkg-deb no instalados; se omite" >&2
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/orv-lintian.XXXXXX")"
trap 'rm -rf "$work"' EXIT

stage="$work/orvane-probe"
"$cmake" --install "$build" --prefix "$stage/usr" --strip >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
mkdir -p "$stage/DEBIAN"
for script in postinst prerm postrm; do
  install -m 0755 "$source/packaging/server/$script" "$stage/DEBIAN/$script"
done
cat >"$stage/DEBIAN/control" <<CONTROL
Package: orvane-probe
Version: 0.0.1
Architecture: $(dpkg --print-architecture)
Maintainer: Equipo Orvane <soporte@orvane.example>
Depends: adduser, libc6
Section: misc
Priority: optional
Description: what the Orvane packages install, for lintian's checks
 The build's programs, modules and libraries with the server's maintainer scripts.
CONTROL
dpkg-deb --root-owner-group --build "$stage" "$work/probe.deb" >/dev/null

# The checks of ELF prerequisites and of maintainer scripts (their tags, as lintian names them).
tags=(
  library-not-linked-against-libc shared-library-lacks-prerequisites
  program-not-linked-against-libc
  maintainer-script-calls-systemctl maintainer-script-calls-service
  maintainer-script-calls-init-script-directly maintainer-script-calls-start-stop-daemon
  maintainer-script-without-set-e maintainer-script-ignores-errors maintainer-script-empty
  maintainer-script-needs-depends-on-adduser maintainer-script-lacks-home-in-adduser
  maintainer-script-should-not-parse-etc-passwd-or-group command-with-path-in-maintainer-script
  maintainer-script-hides-init-failure maintainer-script-interpreter
)
out="$(lintian --tags "$(IFS=,; echo "${tags[*]}")" "$work/probe.deb" 2>&1)" || true
# What lintian says about itself (running as root) is no finding.
findings="$(grep -E '^[EWI]: ' <<<"$out" || true)"
if [ -n "$findings" ]; then
  echo "lintian-test: lintian reports:" >&2
  echo "$findings" >&2
  exit 1
fi
echo "lintian-test: no findings among ${#tags[@]} tags"
