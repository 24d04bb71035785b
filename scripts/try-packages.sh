#!/usr/bin/env bash
# Installs the two Debian packages into a fresh Debian 12 root with apt, as an administrator
# would on a new machine, and runs the daemon there under the example configuration: demo data
# in the package's SQLite database, `serve --config /etc/orvane/appserver.ini` as the user
# orvane, and the installed host logging in through it offscreen. Needs root, debootstrap and
# the Debian mirror. The root is removed afterwards unless KEEP_ROOT=1.
#
#   bash scripts/package.sh && sudo bash scripts/try-packages.sh [build/package/packages]
set -euo pipefail

cd "$(dirname "$0")/.."
debs="$(realpath "${1:-build/package/packages}")"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
[ "$(id -u)" -eq 0 ] || { echo "try-packages: run as root" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
ls "$debs"/orvane-client_*.deb "$debs"/orvane-server_*.deb >/dev/null

root="$(mktemp -d "${TMPDIR:-/tmp}/orv-debian12.XXXXXX")"
chmod 0755 "$root" # the root of a system: every user must reach /usr
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  if [ "${KEEP_ROOT:-0}" != 1 ]; then rm -rf "$root"; else echo "try-packages: root kept in $root"; fi
}
trap cleanup EXIT

echo "try-packages: debootstrap bookworm into $root"
env -u TMPDIR debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
cp "$debs"/orvane-client_*.deb "$debs"/orvane-server_*.deb "$root/tmp/"

# The root gets an environment of its own, as a fresh machine's administrator has: the caller's
# variables name this machine's folders (TMPDIR, above all, which the maintainer scripts of
# ca-certificates, ssl-cert and postgresql use and which does not exist in the root). Only a
# proxy for the mirror goes in.
chroot_env=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}")
for v in http_proxy https_proxy no_proxy; do
  if [ -n "${!v:-}" ]; then chroot_env+=("$v=${!v}"); fi
done
env -i "${chroot_env[@]}" chroot "$root" /bin/bash -euo pipefail -c '
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq /tmp/orvane-client_*.deb /tmp/orvane-server_*.deb >/tmp/apt.log 2>&1 ||
  { tail -30 /tmp/apt.log >&2; exit 1; }
echo "try-packages: installed: $(dpkg-query -W -f="\${Package} \${Version}  " orvane-client orvane-server)"
getent passwd orvane >/dev/null
[ "$(stat -c %U:%a /var/lib/orvane)" = orvane:750 ]
[ "$(stat -c %U:%G:%a /etc/orvane/appserver.ini)" = root:orvane:640 ]
grep -qx /etc/orvane/appserver.ini /var/lib/dpkg/info/orvane-server.conffiles

password="Prueba-$RANDOM$RANDOM"
echo "$password" | runuser -u orvane -- orvane-appserver demo /var/lib/orvane/orvane.sqlite
setpriv --reuid=orvane --regid=orvane --init-groups orvane-appserver serve --config /etc/orvane/appserver.ini 2>/tmp/serve.log &
daemon=$!
listen=""
for _ in $(seq 1 100); do
  listen="$(sed -n "s/.*escuchando en \([0-9.]*:[0-9]*\).*/\1/p" /tmp/serve.log)"
  [ -n "$listen" ] && break
  sleep 0.1
done
[ -n "$listen" ] || { cat /tmp/serve.log >&2; exit 1; }
echo "$password" | HOME=/root orvane-host --offscreen --protocol DCOM --server "$listen" \
  --user ADMIN --password-stdin --screenshot /tmp/host.png >/tmp/host.log 2>&1 ||
  { cat /tmp/host.log /tmp/serve.log >&2; exit 1; }
kill -TERM "$daemon"; wait "$daemon" || true
grep -q detenido /tmp/serve.log || { cat /tmp/serve.log >&2; exit 1; }
sed "s/^/  /" /tmp/serve.log
echo "try-packages: the daemon served the installed host under the example configuration"
'
cp "$root/tmp/host.png" "${TMPDIR:-/tmp}/orv-debian12-host.png"
echo "try-packages: screenshot ${TMPDIR:-/tmp}/orv-debian12-host.png"
