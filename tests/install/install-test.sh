#!/usr/bin/env bash
# Installs the build into a temporary prefix, then runs what was installed as a user would: the
# server's init, demo and serve on a throwaway SQLite file (and on a fresh PostgreSQL database
# when ORV_TEST_PG_URI names a server), the host offscreen with a screenshot, embedded and
# through the installed daemon. Checks that every installed program and library finds its
# libraries and names no build folder.
#
#   install-test.sh BUILD_DIR [CMAKE]
set -euo pipefail

build="$1"
cmake="${2:-cmake}"
work="$(mktemp -d "${TMPDIR:-/tmp}/orv-install.XXXXXX")"
daemon=""
pgdb=""
cleanup() {
  if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  if [ -n "$pgdb" ]; then psql -q "$ORV_TEST_PG_URI" -c "DROP DATABASE IF EXISTS $pgdb" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-test: $*" >&2; exit 1; }

prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2; fail "cmake --install failed"; }

host="$prefix/bin/orvane-host"
appserver="$prefix/bin/orvane-appserver"
[ -x "$host" ] || fail "no $host"
[ -x "$appserver" ] || fail "no $appserver"
for f in etc/orvane/appserver.ini lib/systemd/system/orvane-appserver.service \
         lib/systemd/system/orvane-appserver@.service \
         share/applications/orvane-host.desktop share/icons/hicolor/scalable/apps/orvane-host.svg; do
  [ -n "$(find "$prefix" -path "$prefix/*${f#*/}" -print -quit)" ] || fail "not installed: $f"
done
moddir="$(dirname "$(readlink -f "$host")")"
[ -f "$moddir/QBeNives.qmod" ] && [ -f "$moddir/QBeNives.qmod.ini" ] && [ -f "$moddir/QBeNives.svg" ] ||
  fail "the module, its descriptor or its picture is not beside the host"
grep -Eq '^ExecStart=/.*/bin/orvane-appserver serve --config /.*/orvane/appserver\.ini$' \
  "$(find "$prefix" -name orvane-appserver.service)" || fail "the unit does not start the daemon"
grep -Eq '^ExecStart=/.*/bin/orvane-appserver serve --config /.*/orvane/appserver-%i\.ini$' \
  "$(find "$prefix" -name 'orvane-appserver@.service')" ||
  fail "the template unit does not start the daemon of its instance"
# Nothing the daemon creates in its state folder is readable by other local users.
for unit in "$(find "$prefix" -name orvane-appserver.service)" \
            "$(find "$prefix" -name 'orvane-appserver@.service')"; do
  grep -q '^StateDirectoryMode=0750$' "$unit" && grep -q '^UMask=0027$' "$unit" ||
    fail "$unit leaves the state folder readable by other users"
done

# Every ELF file resolves its libraries from the prefix (or the system), never the build.
while IFS= read -r -d '' f; do
  if ! head -c 4 "$f" | grep -q $'\x7fELF'; then continue; fi
  missing="$(ldd "$f" 2>&1 | grep 'not found' || true)"
  [ -z "$missing" ] || fail "$f: $missing"
  if ldd "$f" | grep -q "$build"; then fail "$f loads a library of the build folder"; fi
  if readelf -d "$f" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then
    fail "$f names the build folder in its library path"
  fi
done < <(find "$prefix" -type f -print0)
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/orvane-host.desktop" || fail "desktop entry"
fi

# Nothing of the build is on the way: no build environment, a root of the run's own.
unset ORV_BIN_DIR ORV_SOURCE_DIR QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
export ORVANE_ROOT="$work/root" XDG_CONFIG_HOME="$work/config"
mkdir -p "$ORVANE_ROOT"
password="Prueba-$RANDOM$RANDOM"

run_engine() {
  local name="$1" database="$2"
  "$appserver" init "$database" >"$work/$name-init.log" 2>&1 || {
    cat "$work/$name-init.log" >&2; fail "$name: init failed"; }
  # init again on an existing database is the schema upgrade: it must succeed and keep data.
  echo "$password" | "$appserver" demo "$database" >"$work/$name-demo.log" 2>&1 || {
    cat "$work/$name-demo.log" >&2; fail "$name: demo failed"; }
  "$appserver" init "$database" >>"$work/$name-init.log" 2>&1 || fail "$name: init on a filled database"

  local shot="$work/$name-embedded.png"
  echo "$password" | "$host" --offscreen --protocol EMBEDDED --server "$database" --user ADMIN \
    --password-stdin --screenshot "$shot" >"$work/$name-host.log" 2>&1 || {
    cat "$work/$name-host.log" >&2; fail "$name: the installed host failed"; }
  [ -s "$shot" ] || fail "$name: no screenshot"

  cat >"$work/$name.ini" <<INI
[server]
listen = 127.0.0.1:0
database = $database
threads = 2
INI
  "$appserver" serve --config "$work/$name.ini" 2>"$work/$name-serve.log" &
  daemon=$!
  local port=""
  for _ in $(seq 1 300); do # up to 30 s on a loaded machine
    port="$(sed -n 's/.*escuchando en 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name-serve.log")"
    [ -n "$port" ] && break
    kill -0 "$daemon" 2>/dev/null || { cat "$work/$name-serve.log" >&2; fail "$name: serve ended"; }
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/$name-serve.log" >&2; fail "$name: serve did not listen"; }
  shot="$work/$name-daemon.png"
  echo "$password" | "$host" --offscreen --protocol DCOM --server "127.0.0.1:$port" --user ADMIN \
    --password-stdin --screenshot "$shot" >"$work/$name-host-dcom.log" 2>&1 || {
    cat "$work/$name-host-dcom.log" "$work/$name-serve.log" >&2; fail "$name: host through the daemon"; }
  [ -s "$shot" ] || fail "$name: no screenshot through the daemon"
  kill -TERM "$daemon"
  wait "$daemon" || { cat "$work/$name-serve.log" >&2; fail "$name: serve did not stop cleanly"; }
  daemon=""
  grep -q "detenido" "$work/$name-serve.log" || fail "$name: no clean stop in the log"
  if grep -q "$password" "$work"/*.log; then fail "$name: a log shows the password"; fi
  echo "install-test: $name: init, demo, serve and the host work from $prefix"
}

run_engine sqlite "$work/orvane.sqlite"

if [ -n "${ORV_TEST_PG_URI:-}" ] && command -v psql >/dev/null; then
  pgdb="orv_install_$$_$RANDOM"
  psql -q "$ORV_TEST_PG_URI" -c "CREATE DATABASE $pgdb" >/dev/null || fail "cannot create $pgdb"
  # The URI's database part is replaced by the fresh one.
  base="${ORV_TEST_PG_URI%%\?*}"
  query=""
  [ "$base" != "$ORV_TEST_PG_URI" ] && query="?${ORV_TEST_PG_URI#*\?}"
  run_engine postgres "${base%/*}/$pgdb$query"
else
  echo "install-test: PostgreSQL skipped (ORV_TEST_PG_URI unset)"
fi
