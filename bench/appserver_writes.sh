#!/usr/bin/env bash
# 10,000 posts with automatic apply through the daemon on PostgreSQL beside a libpq loop of
# autocommit INSERTs prepared once, and the same single-row applies without the dataset
# (through the daemon, and in this process beside the transaction they run sent as one libpq
# pipeline), with each of the server settings that decide what a commit costs:
#
#   fsync=on  synchronous_commit=on   every commit waits for its WAL on disk (a real server)
#   fsync=on  synchronous_commit=off  crash-safe, the commit does not wait for its WAL flush
#   fsync=off                          nothing reaches the disk in time (tests' throwaway cluster)
#
# For each, one run of bench_data_daemon_pg through bench/compare.sh: the rounds of every
# benchmark interleaved, ratios min/median/max over the rounds. Both sides of a pair run on the
# same database with the same settings (synchronous_commit is set on the database, so the
# daemon's connections and the floor's have it alike). Every process runs on the cores of
# ORV_BENCH_CPUS (a taskset list), or on the cores this script was given.
#
#   bash bench/appserver_writes.sh build/release/bin [ROUNDS]
set -euo pipefail

bindir="${1:-build/release/bin}"
export ORV_BENCH_ROUNDS="${2:-3}"
bench="$bindir/bench_data_daemon_pg"
if [ ! -x "$bench" ]; then
  echo "appserver_writes.sh: falta $bench (compile el objetivo bench_data_daemon_pg)" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
export ORV_BENCH_CPUS="${ORV_BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //')}"
pin=(taskset -c "$ORV_BENCH_CPUS")
filter='BM_DaemonPostAutoApply|ApplyOnly'

cluster=""
cleanup() {
  if [ -n "$cluster" ]; then "$here/scripts/pg-throwaway.sh" stop "$cluster"; fi
}
trap cleanup EXIT

run() { # CLUSTER-OPTIONS... -- DATABASE-SETTINGS
  local options=() set=""
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  if [ $# -gt 1 ]; then set="$2"; fi
  eval "$("${pin[@]}" "$here/scripts/pg-throwaway.sh" start "${options[@]}")"
  cluster="$ORV_TEST_PG_DIR"
  ORV_TEST_PG_URI="$ORV_TEST_PG_URI" ORV_BENCH_PG_SET="$set" \
    bash "$here/bench/compare.sh" "$bench" "$filter" 2>/dev/null
  "$here/scripts/pg-throwaway.sh" stop "$cluster"
  cluster=""
  echo
}

echo "Núcleos $ORV_BENCH_CPUS; $ORV_BENCH_ROUNDS rondas intercaladas por ajuste"
echo
run --durable --
run --durable -- synchronous_commit=off
run --
echo "metas: BM_DaemonPostAutoApply <= 2 (fsync=on synchronous_commit=on)," \
  "<= 3 (synchronous_commit=off)"
