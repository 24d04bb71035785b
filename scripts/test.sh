#!/usr/bin/env bash
# Builds the ci preset (warnings as errors), checks the source format, and runs every test with
# CTest, the PostgreSQL tests against a throwaway cluster on loopback.
#
#   bash scripts/test.sh
#
# ORV_TEST_PG_URI already set: the tests use that server and no cluster is started. When the
# throwaway cluster cannot start, the run fails under CI=true and elsewhere goes on without it
# (the PostgreSQL tests then skip). Exits with CTest's code.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs="$(nproc)"
bash scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci -j "$jobs"
bash scripts/check-format.sh

pg_dir=""
stop_pg() {
  if [ -n "$pg_dir" ]; then
    bash scripts/pg-throwaway.sh stop "$pg_dir" || true
    pg_dir=""
  fi
}
trap stop_pg EXIT
trap 'exit 130' INT TERM

if [ -n "${ORV_TEST_PG_URI:-}" ]; then
  echo "test.sh: PostgreSQL de ORV_TEST_PG_URI"
else
  pg_out=""
  if pg_out="$(bash scripts/pg-throwaway.sh start)"; then
    # The script names the server and the folder it keeps its state in, one per line.
    while IFS= read -r line; do
      line="${line#export }"
      case "$line" in
        ORV_TEST_PG_URI=*) ORV_TEST_PG_URI="${line#ORV_TEST_PG_URI=}" ;;
        ORV_TEST_PG_DIR=*) pg_dir="${line#ORV_TEST_PG_DIR=}" ;;
        postgresql://* | postgres://*) ORV_TEST_PG_URI="$line" ;;
        /*) if [ -d "$line" ]; then pg_dir="$line"; fi ;;
      esac
    done <<<"$pg_out"
  fi
  if [ -z "${ORV_TEST_PG_URI:-}" ]; then
    stop_pg
    if [ "${CI:-}" = "true" ]; then
      echo "test.sh: no se pudo iniciar el PostgreSQL temporal; en CI es un error" >&2
      exit 1
    fi
    {
      echo "############################################################################"
      echo "# AVISO: no se pudo iniciar el PostgreSQL temporal.                         #"
      echo "# Las pruebas de PostgreSQL se omitirán (SKIPPED).                          #"
      echo "############################################################################"
    } >&2
  else
    export ORV_TEST_PG_URI
    echo "test.sh: PostgreSQL temporal en ${ORV_TEST_PG_URI##*@}"
  fi
fi

rc=0
ctest --preset ci -j "$jobs" --output-on-failure || rc=$?
exit "$rc"
