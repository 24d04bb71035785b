#!/usr/bin/env bash
# Reads and applies per second from 64 clients (8 client processes of 8 sessions) against 1, 2
# and 4 daemons on one PostgreSQL, with every daemon confined to cores of its own as if it ran
# on a host of its own: daemon i gets CORES cores from core i*CORES up, and the clients and a
# throwaway PostgreSQL share the cores after the fourth daemon's. Rounds of the six cases
# alternate (random interleaving); the table gives the rates and the ratios to one daemon,
# min/median/max over the rounds.
#
#   bash bench/appserver_scaleout.sh build/release/bin [ROUNDS] [CORES] [THREADS]
#
# CORES (1 by default) and THREADS (the worker threads of each daemon, 8 by default) must leave
# cores for the clients and the database: the script refuses a machine with fewer than
# 4*CORES+4 cores. Without confinement (CORES=0) every process shares every core, and the
# machine, not the number of daemons, sets the rate.
set -euo pipefail

bindir="${1:-build/release/bin}"
rounds="${2:-3}"
cores="${3:-1}"
threads="${4:-8}"
bench="$bindir/orv_bench_appserver_scaleout"
if [ ! -x "$bench" ]; then
  echo "appserver_scaleout.sh: falta $bench (compile el objetivo orv_bench_appserver_scaleout)" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
total="$(nproc)"
pin=()
if [ "$cores" -gt 0 ]; then
  first=$((4 * cores))
  if [ "$total" -lt $((first + 4)) ]; then
    echo "appserver_scaleout.sh: $total núcleos no bastan para 4 daemons de $cores núcleos" \
      "y los clientes (hacen falta $((first + 4)))" >&2
    exit 2
  fi
  pin=(taskset -c "$first-$((total - 1))")
  export ORV_BENCH_DAEMON_CPUS="0-$((cores - 1))"
fi
export ORV_BENCH_THREADS="$threads"

# A cluster of its own, started on the clients' cores so that its backends stay off the
# daemons' cores.
eval "$("${pin[@]}" "$here/scripts/pg-throwaway.sh" start)"
export ORV_TEST_PG_URI
cluster="$ORV_TEST_PG_DIR"
cleanup() {
  "$here/scripts/pg-throwaway.sh" stop "$cluster"
  rm -f "${json:-}"
}
trap cleanup EXIT

json="$(mktemp)"
"${pin[@]}" "$bench" --benchmark_repetitions="$rounds" \
  --benchmark_enable_random_interleaving=true --benchmark_out="$json" \
  --benchmark_out_format=json >/dev/null

python3 - "$json" "$total" "$cores" "$threads" <<'PY'
import json, re, statistics, sys
data = json.load(open(sys.argv[1]))
total, cores, threads = sys.argv[2], int(sys.argv[3]), sys.argv[4]
rates = {}  # (kind, daemons) -> [rate per round]
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    if b.get("error_occurred"):
        print(f"{b['name']}: {b.get('error_message', 'error')}")
        sys.exit(1)
    kind = "lecturas" if "Reads" in b["name"] else "aplicaciones"
    daemons = int(re.search(r"daemons:(\d+)", b["name"]).group(1))
    rates.setdefault((kind, daemons), []).append(b.get("items_per_second", 0.0))

where = (f"cada daemon en {cores} núcleo(s) propio(s)" if cores else "sin núcleos propios")
print(f"{total} núcleos; {where}, {threads} hilos por daemon; 64 clientes en 8 procesos")
for kind in ("lecturas", "aplicaciones"):
    one = rates.get((kind, 1), [])
    for d in (1, 2, 4):
        v = rates.get((kind, d), [])
        if not v:
            continue
        line = f"{kind:13} {d} daemon(s): mediana {statistics.median(v):9.0f}/s"
        if d > 1 and one:
            # Each round's rate over the median of one daemon's rounds: rounds of one case are
            # not paired with those of another.
            r = sorted(x / statistics.median(one) for x in v)
            line += f"  frente a 1: min {r[0]:.2f} med {statistics.median(r):.2f} max {r[-1]:.2f}"
        print(line)
PY
