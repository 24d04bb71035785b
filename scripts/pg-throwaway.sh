#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks, on loopback only.
#
#   eval "$(scripts/pg-throwaway.sh start)"   # exports ORV_TEST_PG_URI and ORV_TEST_PG_DIR
#   ...
#   scripts/pg-throwaway.sh stop "$ORV_TEST_PG_DIR"
#
# start [--durable] [NAME=VALUE ...]: creates a cluster in a fresh temporary folder (owned by
# postgres when run as root), listening on 127.0.0.1 at the first free port from 55432 up, its
# unix socket in that folder, a superuser "orv" with a random password; prints
# ORV_TEST_PG_URI=... and ORV_TEST_PG_DIR=... on stdout. stop DIR: stops that cluster and removes
# its folder. restart DIR: see below.
#
# The cluster runs with fsync, synchronous_commit and full_page_writes off, which is what tests
# want: nothing of a throwaway cluster needs to outlive a crash. Benchmarks of writes take
# figures with the settings of a real server too: --durable turns the three on again, and each
# NAME=VALUE is passed to the server as -c NAME=VALUE after them (so
# `start --durable synchronous_commit=off` is a crash-safe server that does not wait for its
# WAL flush at commit).
set -euo pipefail

bindir="$(pg_config --bindir 2>/dev/null || true)"
if [ ! -x "$bindir/initdb" ]; then
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ]; then bindir="$d"; fi
  done
fi
if [ ! -x "$bindir/initdb" ]; then
  echo "pg-throwaway: no se encuentra initdb (¿está instalado postgresql?)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
  local dir port password setting
  local base="-c fsync=off -c synchronous_commit=off -c full_page_writes=off" extra=""
  for setting in "$@"; do
    if [ "$setting" = --durable ]; then
      base="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
    elif [[ "$setting" =~ ^[a-z_]+=[A-Za-z0-9_.-]+$ ]]; then
      extra="$extra -c $setting"
    else
      echo "pg-throwaway: ajuste no válido: '$setting' (use NOMBRE=VALOR o --durable)" >&2
      exit 2
    fi
  done
  local settings="$base$extra"
  dir="$(mktemp -d "${TMPDIR:-/tmp}/orv-pg.XXXXXX")"
  chmod 700 "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
  password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 24)"
  umask 077
  printf '%s\n' "$password" > "$dir/.pwfile"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir/.pwfile"; fi

  if ! as_owner "$bindir/initdb" -D "$dir/data" -U orv --pwfile="$dir/.pwfile" \
      --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
      >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  rm -f "$dir/.pwfile"

  port=55432
  while :; do
    while ! port_free "$port"; do port=$((port + 1)); done
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir $settings -c max_connections=300" \
        start >/dev/null 2>&1; then
      break
    fi
    # Another program may have taken the port between the check and the start.
    if [ "$port" -gt 55532 ]; then
      cat "$dir/server.log" >&2 || true
      rm -rf "$dir"
      exit 1
    fi
    port=$((port + 1))
  done
  echo "export ORV_TEST_PG_URI=postgresql://orv:${password}@127.0.0.1:${port}/postgres"
  echo "export ORV_TEST_PG_DIR=${dir}"
}

stop() {
  local dir="${1:-}"
  if [ -z "$dir" ] || [ ! -d "$dir/data" ]; then
    echo "pg-throwaway: '$dir' no es una carpeta de un clúster temporal" >&2
    exit 1
  fi
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

# restart DIR: stops that cluster (fast: open connections are cut) and starts it again with the
# same settings, for tests of a server that goes away under its clients.
restart() {
  local dir="${1:-}"
  if [ -z "$dir" ] || [ ! -d "$dir/data" ]; then
    echo "pg-throwaway: '$dir' no es una carpeta de un clúster temporal" >&2
    exit 1
  fi
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 30 restart \
    >/dev/null
}

case "${1:-}" in
  start)
    shift
    start "$@"
    ;;
  stop) stop "${2:-}" ;;
  restart) restart "${2:-}" ;;
  *)
    echo "uso: $0 start [--durable] [NOMBRE=VALOR ...] | stop CARPETA | restart CARPETA" >&2
    exit 2
    ;;
esac
