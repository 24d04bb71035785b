#!/usr/bin/env bash
# A trial of the replicated PostgreSQL on one host: three etcd members and two PostgreSQL nodes
# under Patroni (a primary and a synchronous standby), all on 127.0.0.1 at free ports, in a fresh
# temporary folder. The settings are those of packaging/failover/, with ports and folders of
# their own.
#
#   eval "$(scripts/failover-cluster.sh start)"   # sets ORV_FO_DIR, ORV_FO_URI, ORV_FO_SUPER
#   scripts/failover-cluster.sh leader "$ORV_FO_DIR"     # name of the node that is primary now
#   scripts/failover-cluster.sh status "$ORV_FO_DIR"     # patronictl list
#   scripts/failover-cluster.sh kill-primary "$ORV_FO_DIR"   # SIGKILL to the primary's PostgreSQL
#   scripts/failover-cluster.sh role "$ORV_FO_DIR" pg1   # "replica streaming", "primary running"
#   scripts/failover-cluster.sh stop-node|start-node "$ORV_FO_DIR" pg2   # one node's Patroni
#   scripts/failover-cluster.sh stop "$ORV_FO_DIR"       # stops everything, removes the folder
#
# ORV_FO_URI is the application's database in libpq's multi-host form
# (postgresql://orvane_owner:PASSWORD@127.0.0.1:P1,127.0.0.1:P2/orvane?target_session_attrs=
# read-write&connect_timeout=2), ORV_FO_SUPER the superuser's, to the same nodes. Needs the
# Debian packages patroni, etcd-server and etcd-client, and postgresql-15. Run as root (the nodes
# run as postgres) or as the user that owns the folder.
set -euo pipefail

bindir=/usr/lib/postgresql/15/bin
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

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

# Sets the variable $1 to the next free port from $2 up, not among those already taken by this
# run (set here, not echoed: a subshell would forget what it took).
taken=" "
next_port() {
  local p="$2"
  while ! port_free "$p" || [[ "$taken" == *" $p "* ]]; do p=$((p + 1)); done
  taken+="$p "
  printf -v "$1" '%s' "$p"
}

need() {
  for tool in patroni patronictl etcd etcdctl "$bindir/postgres"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "failover-cluster: falta $tool (apt-get install patroni etcd-server etcd-client)" >&2
      exit 3
    fi
  done
}

secret() { head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20; }

wait_http() { # URL SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    if curl -fs -o /dev/null "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

start() {
  need
  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/orv-fo.XXXXXX")"
  chmod 700 "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
  umask 077

  local e1c e2c e3c e1p e2p e3p
  next_port e1c 23790; next_port e1p 23800
  next_port e2c 23790; next_port e2p 23800
  next_port e3c 23790; next_port e3p 23800
  local cluster="e1=http://127.0.0.1:$e1p,e2=http://127.0.0.1:$e2p,e3=http://127.0.0.1:$e3p"
  local n c p
  for n in 1 2 3; do
    eval "c=\$e${n}c p=\$e${n}p"
    as_owner bash -c "exec etcd --name e$n --data-dir '$dir/etcd$n' \
      --listen-client-urls http://127.0.0.1:$c --advertise-client-urls http://127.0.0.1:$c \
      --listen-peer-urls http://127.0.0.1:$p --initial-advertise-peer-urls http://127.0.0.1:$p \
      --initial-cluster '$cluster' --initial-cluster-token orvane-trial \
      --initial-cluster-state new >'$dir/etcd$n.log' 2>&1 & echo \$! >'$dir/etcd$n.pid'"
  done
  for n in 1 2 3; do
    eval "c=\$e${n}c"
    if ! wait_http "http://127.0.0.1:$c/health" 30; then
      echo "failover-cluster: etcd e$n no arrancó" >&2
      tail -20 "$dir/etcd$n.log" >&2
      stop "$dir"
      exit 1
    fi
  done

  local super repl rewind owner
  super=$(secret) repl=$(secret) rewind=$(secret) owner=$(secret)
  local pg1 pg2 api1 api2
  next_port pg1 55500; next_port pg2 55500
  next_port api1 28008; next_port api2 28008
  local etcd_hosts="127.0.0.1:$e1c,127.0.0.1:$e2c,127.0.0.1:$e3c"
  for n in 1 2; do
    local pg api
    eval "pg=\$pg$n api=\$api$n"
    # The example of packaging/failover/ with this host's ports, folders and passwords.
    sed -e "s|10\.0\.0\.1$n:8008|127.0.0.1:$api|g" -e "s|10\.0\.0\.1$n:5432|127.0.0.1:$pg|g" \
        -e "s|^  hosts: .*|  hosts: $etcd_hosts|" -e "s|10\.0\.0\.0/24|127.0.0.1/32|g" \
        -e "s|/var/lib/postgresql/15/orvane|$dir/pg$n|" \
        -e "s|/var/lib/postgresql/.pgpass-patroni|$dir/pgpass$n|" \
        -e "s|unix_socket_directories: .*|unix_socket_directories: $dir|" \
        -e "s|CHANGE-ME-SUPERUSER|$super|" -e "s|CHANGE-ME-REPLICATION|$repl|" \
        -e "s|CHANGE-ME-REWIND|$rewind|" \
        "$here/../packaging/failover/patroni-pg$n.yml" >"$dir/patroni$n.yml"
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir/patroni$n.yml"; fi
  done
  # The first node bootstraps the cluster; the second clones it once it leads.
  as_owner bash -c "exec patroni '$dir/patroni1.yml' >'$dir/patroni1.log' 2>&1 & echo \$! >'$dir/patroni1.pid'"
  local i
  for ((i = 0; i < 600; i++)); do
    if curl -fs -o /dev/null "http://127.0.0.1:$api1/primary"; then break; fi
    sleep 0.1
  done
  as_owner bash -c "exec patroni '$dir/patroni2.yml' >'$dir/patroni2.log' 2>&1 & echo \$! >'$dir/patroni2.pid'"
  # Ready once the second node is the synchronous standby.
  for ((i = 0; i < 1200; i++)); do
    if curl -fs -o /dev/null "http://127.0.0.1:$api2/synchronous"; then break; fi
    sleep 0.1
  done
  if ! curl -fs -o /dev/null "http://127.0.0.1:$api2/synchronous"; then
    echo "failover-cluster: el nodo pg2 no llegó a réplica síncrona" >&2
    tail -30 "$dir/patroni1.log" "$dir/patroni2.log" >&2
    stop "$dir"
    exit 1
  fi

  local superuri="postgresql://postgres:$super@127.0.0.1:$pg1,127.0.0.1:$pg2/postgres?target_session_attrs=read-write"
  # The application's owner, its database, and what only a superuser may take from PUBLIC.
  as_owner "$bindir/psql" -q -v ON_ERROR_STOP=1 "$superuri" >/dev/null <<SQL
CREATE ROLE orvane_owner LOGIN CREATEROLE PASSWORD '$owner';
CREATE DATABASE orvane OWNER orvane_owner;
\\c orvane
REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_advisory_lock(bigint),
  pg_catalog.pg_advisory_lock(integer, integer), pg_catalog.pg_advisory_lock_shared(bigint),
  pg_catalog.pg_advisory_lock_shared(integer, integer), pg_catalog.pg_try_advisory_lock(bigint),
  pg_catalog.pg_try_advisory_lock(integer, integer),
  pg_catalog.pg_try_advisory_lock_shared(bigint),
  pg_catalog.pg_try_advisory_lock_shared(integer, integer) FROM PUBLIC;
SQL
  {
    echo "etcd=$etcd_hosts"
    echo "api1=$api1"
    echo "api2=$api2"
    echo "pg1=$pg1"
    echo "pg2=$pg2"
  } >"$dir/ports"
  echo "ORV_FO_DIR=$dir"
  echo "ORV_FO_URI='postgresql://orvane_owner:$owner@127.0.0.1:$pg1,127.0.0.1:$pg2/orvane?target_session_attrs=read-write&connect_timeout=2'"
  echo "ORV_FO_SUPER='$superuri'"
}

port_of() { sed -n "s/^$2=//p" "$1/ports"; }

leader() {
  local dir="$1" n
  for n in 1 2; do
    if curl -fs -o /dev/null "http://127.0.0.1:$(port_of "$dir" "api$n")/primary"; then
      echo "pg$n"
      return 0
    fi
  done
  return 1
}

# Kills the primary's PostgreSQL with SIGKILL (the postmaster and its processes, found by their
# parent's process id), as a crash would; prints the node's name.
kill_primary() {
  local dir="$1" node pm child
  node="$(leader "$dir")"
  pm="$(head -1 "$dir/$node/postmaster.pid")"
  local children
  children="$(pgrep -P "$pm" || true)"
  kill -9 "$pm"
  for child in $children; do kill -9 "$child" 2>/dev/null || true; done
  echo "$node"
}

# The role of a node as its Patroni says (primary, replica), and whether it streams from the
# primary ("streaming" in the REST answer), as "ROLE STATE".
role() {
  local dir="$1" n="${2#pg}"
  curl -fs "http://127.0.0.1:$(port_of "$dir" "api$n")/patroni" 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(d.get("role",""), d.get("state",""), d.get("replication_state",""))' ||
    echo "none"
}

# stop-node DIR pgN: stops that node's Patroni (and so its PostgreSQL); start-node starts it again.
stop_node() {
  local dir="$1" node="$2" pid
  pid="$(cat "$dir/patroni${node#pg}.pid")"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

start_node() {
  local dir="$1" n="${2#pg}"
  as_owner bash -c "exec patroni '$dir/patroni$n.yml' >>'$dir/patroni$n.log' 2>&1 & echo \$! >'$dir/patroni$n.pid'"
}

status() {
  as_owner patronictl -c "$1/patroni1.yml" list
}

stop() {
  local dir="${1:-}" f pid
  if [ -z "$dir" ] || [ ! -d "$dir" ] || [[ "$(basename "$dir")" != orv-fo.* ]]; then
    echo "failover-cluster: '$dir' no es una carpeta de una prueba" >&2
    exit 1
  fi
  # Patroni first (it stops its PostgreSQL), etcd last; each by the pid it was started with.
  for f in "$dir"/patroni*.pid "$dir"/etcd*.pid; do
    [ -f "$f" ] || continue
    pid="$(cat "$f")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  # A PostgreSQL left behind by a killed Patroni.
  for f in "$dir"/pg*/postmaster.pid; do
    [ -f "$f" ] || continue
    as_owner "$bindir/pg_ctl" -D "$(dirname "$f")" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  leader) leader "${2:-}" ;;
  kill-primary) kill_primary "${2:-}" ;;
  role) role "${2:-}" "${3:-}" ;;
  stop-node) stop_node "${2:-}" "${3:-}" ;;
  start-node) start_node "${2:-}" "${3:-}" ;;
  status) status "${2:-}" ;;
  *)
    echo "uso: $0 start | leader|status|kill-primary|stop CARPETA | role|stop-node|start-node CARPETA pgN" >&2
    exit 2
    ;;
esac
