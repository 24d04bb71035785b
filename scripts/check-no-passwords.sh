#!/usr/bin/env bash
# Fails when a password the tests use (or the throwaway PostgreSQL's, from ORV_TEST_PG_URI)
# appears in a log: passwords must never reach a log, a trace or an error text.
#
#   bash scripts/check-no-passwords.sh LOG...
set -euo pipefail
passwords=("clave de prueba" "secreto" "Clave.Prueba.2026" "bench-clave" "clave-demo"
  "clave-owner" "clave-del-correo")
if [ -n "${ORV_TEST_PG_URI:-}" ]; then
  pg_password="$(sed -nE 's#^[a-z]+://[^:/@]+:([^@]+)@.*#\1#p' <<<"$ORV_TEST_PG_URI")"
  if [ -n "$pg_password" ]; then passwords+=("$pg_password"); fi
fi
found=0
for pw in "${passwords[@]}"; do
  if grep -F -q -- "$pw" "$@"; then
    echo "check-no-passwords: una clave de prueba aparece en la salida" >&2
    grep -F -n -- "$pw" "$@" | cut -c1-160 >&2
    found=1
  fi
done
if [ "$found" -eq 0 ]; then echo "check-no-passwords: ninguna clave en $(wc -l <"$@" | tail -1) líneas"; fi
exit "$found"
