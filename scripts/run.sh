#!/usr/bin/env bash
# Builds the programs of the release preset and opens the host program on the demo database,
# logged in as the demo user ADMIN.
#
#   bash scripts/run.sh
#
# The demo database is $ORVANE_ROOT/Datos/demo.sqlite (ORVANE_ROOT defaults to ~/Orvane); it is
# created on first use with a random password for the demo users, kept in
# $ORVANE_ROOT/Version/demo.pwd (readable by you only). Without a display (no DISPLAY and no
# WAYLAND_DISPLAY) the host runs offscreen and writes a screenshot instead of opening a window.
#
# It builds only what it runs: the host, the server, the module and the libraries they load
# (the CMake target orv_programs); the tests and benchmarks are built by scripts/test.sh and
# scripts/build.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

echo "run.sh: comprobando los paquetes necesarios"
bash scripts/install-deps.sh
echo "run.sh: configurando la compilación en build/release"
log="$(mktemp)"
if ! cmake --preset release >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "run.sh: no se pudo configurar la compilación" >&2
  exit 1
fi
rm -f "$log"
# Ninja's dry run counts the steps still to do (none when everything is built).
steps="$(cmake --build --preset release --target orv_programs -- -n 2>/dev/null |
  grep -c '^\[' || true)"
if [ "${steps:-0}" -gt 0 ]; then
  echo "run.sh: compilando el programa, el servidor, el módulo y sus bibliotecas ($steps pasos;"
  echo "run.sh: la primera vez tarda unos minutos)"
fi
cmake --build --preset release --target orv_programs -j "$(nproc)"
echo "run.sh: compilación lista"

bin="$PWD/build/release/bin"
export ORVANE_ROOT="${ORVANE_ROOT:-$HOME/Orvane}"
mkdir -p "$ORVANE_ROOT/Datos" "$ORVANE_ROOT/Version"
db="$ORVANE_ROOT/Datos/demo.sqlite"
pwfile="$ORVANE_ROOT/Version/demo.pwd"

if [ -f "$db" ] && [ ! -s "$pwfile" ]; then
  echo "run.sh: existe $db pero falta su contraseña ($pwfile)." >&2
  echo "Mueva o borre esa base de datos para crear una nueva de demostración." >&2
  exit 1
fi

if [ ! -s "$pwfile" ]; then
  (
    umask 077
    tmp="$(mktemp "$pwfile.XXXXXX")"
    head -c 24 /dev/urandom | base64 | tr -d '/+=\n' | head -c 20 >"$tmp"
    printf '\n' >>"$tmp"
    mv "$tmp" "$pwfile"
  )
fi
chmod 600 "$pwfile"

if [ ! -f "$db" ]; then
  echo "run.sh: creando la base de datos de demostración $db"
  # Built under another name and moved into place when complete, so that a failed run leaves
  # no half-made database behind that the next run would take for a good one.
  tmpdb="$ORVANE_ROOT/Datos/.demo-$$.sqlite"
  rm -f "$tmpdb" "$tmpdb-journal" "$tmpdb-wal" "$tmpdb-shm"
  if ! "$bin/orvane-appserver" demo "$tmpdb" <"$pwfile"; then
    rm -f "$tmpdb" "$tmpdb-journal" "$tmpdb-wal" "$tmpdb-shm"
    echo "run.sh: no se pudo crear la base de datos de demostración" >&2
    exit 1
  fi
  mv "$tmpdb" "$db"
fi

echo "run.sh: usuario de demostración ADMIN; su contraseña está en $pwfile"

args=(--protocol EMBEDDED --server "$db" --user ADMIN --password-stdin)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$ORVANE_ROOT/screenshot-host.png"
  rm -f "$shot"
  args+=(--offscreen --screenshot "$shot")
  echo "run.sh: sin pantalla; el programa se ejecuta sin ventana y guarda una captura"
  rc=0
  "$bin/orvane-host" "${args[@]}" <"$pwfile" || rc=$?
  if [ -f "$shot" ]; then
    echo "run.sh: captura de pantalla en $shot"
  else
    echo "run.sh: el programa no escribió la captura $shot" >&2
    [ "$rc" -ne 0 ] || rc=1
  fi
  exit "$rc"
fi
exec "$bin/orvane-host" "${args[@]}" <"$pwfile"
