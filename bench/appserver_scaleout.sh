#!/usr/bin/env bash
# Reads and applies per second from 64 clients (8 client processes of 8 sessions) against 1, 2
# and 4 daemons on one PostgreSQL, with every daemon confined to cores of its own as if it ran
# on a host of its own. Rounds of the six cases alternate (random interleaving); the table gives
# the rates and the ratios to one daemon, min/median/max over the rounds, and how busy the cores
# were.
#
#   bash bench/appserver_scaleout.sh build/release/bin [ROUNDS] [CORES] [THREADS]
#
# The script takes the cores it is given (its own affinity: `taskset -c 4-15 bash ...`, or
# ORV_BENCH_CPUS, a taskset list), never cores outside them: daemon i gets the CORES cores (1 by
# default) that follow the first i*CORES of them, and the clients and a throwaway PostgreSQL share
# the rest. THREADS are the worker threads of each daemon (8 by default). It refuses fewer than
# 4*CORES+4 cores (the four daemons' and at least four for the clients and the database). Without
# confinement (CORES=0) every process shares every given core, and those cores, not the number of
# daemons, set the rate.
#
# When the clients' cores are saturated (busy 90% or more of the run) the rate is what the
# clients and the database can drive on those cores, not what the daemons can serve: the table
# says so for each case, with the cores the client processes took themselves (on a machine
# shared with other programs, theirs count in the cores' load too).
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
given="${ORV_BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //')}"
# The given cores one by one, in order.
mapfile -t list < <(python3 - "$given" <<'PY'
import sys
for part in sys.argv[1].split(","):
    a, _, b = part.strip().partition("-")
    for c in range(int(a), int(b or a) + 1):
        print(c)
PY
)
total="${#list[@]}"
pin=(taskset -c "$given")
if [ "$cores" -gt 0 ]; then
  first=$((4 * cores))
  if [ "$total" -lt $((first + 4)) ]; then
    echo "appserver_scaleout.sh: se le dieron $total núcleos ($given); 4 daemons de $cores" \
      "núcleo(s) y los clientes con PostgreSQL necesitan $((first + 4)) como mínimo." \
      "Dele más núcleos (taskset -c LISTA bash $0 ...) o menos núcleos por daemon" >&2
    exit 2
  fi
  daemons=""
  for d in 0 1 2 3; do
    set_d="$(IFS=,; echo "${list[*]:$((d * cores)):$cores}")"
    daemons="${daemons:+$daemons;}$set_d"
  done
  rest="$(IFS=,; echo "${list[*]:$first}")"
  pin=(taskset -c "$rest")
  export ORV_BENCH_DAEMON_CPUS="$daemons"
else
  rest="$given"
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

python3 - "$json" "$given" "$rest" "${ORV_BENCH_DAEMON_CPUS:-}" "$cores" "$threads" <<'PY'
import json, re, statistics, sys
data = json.load(open(sys.argv[1]))
given, rest, daemon_cpus, cores, threads = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6]
client_cores = sum(int(b or a) - int(a) + 1
                   for a, _, b in (p.strip().partition("-") for p in rest.split(",")))
runs = {}  # (kind, daemons) -> [iteration]
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    if b.get("error_occurred"):
        print(f"{b['name']}: {b.get('error_message', 'error')}")
        sys.exit(1)
    kind = "lecturas" if "Reads" in b["name"] else "aplicaciones"
    daemons = int(re.search(r"daemons:(\d+)", b["name"]).group(1))
    runs.setdefault((kind, daemons), []).append(b)

if cores:
    print(f"núcleos dados {given}; daemons en {daemon_cpus.replace(';', ' | ')} "
          f"({cores} cada uno), clientes y PostgreSQL en {rest}")
else:
    print(f"núcleos dados {given}, compartidos por daemons, clientes y PostgreSQL")
print(f"{threads} hilos por daemon; 64 clientes en 8 procesos; ocupación media de los núcleos "
      "en la ronda (clientes+PostgreSQL / daemons) y núcleos que tomaron los clientes")
for kind in ("lecturas", "aplicaciones"):
    one = [b["items_per_second"] for b in runs.get((kind, 1), [])]
    for d in (1, 2, 4):
        bs = runs.get((kind, d), [])
        if not bs:
            continue
        v = [b["items_per_second"] for b in bs]
        busy = statistics.median(b.get("client_cores_busy", 0) for b in bs)
        dbusy = statistics.median(b.get("daemon_cores_busy", 0) for b in bs)
        ccpu = statistics.median(b.get("clients_cpu", 0) for b in bs)
        line = f"{kind:13} {d} daemon(s): mediana {statistics.median(v):9.0f}/s"
        if d > 1 and one:
            # Each round's rate over the median of one daemon's rounds: rounds of one case are
            # not paired with those of another.
            r = sorted(x / statistics.median(one) for x in v)
            line += f"  frente a 1: min {r[0]:.2f} med {statistics.median(r):.2f} max {r[-1]:.2f}"
        else:
            line += " " * 37
        line += f"  ocupación {busy:4.0%} / {dbusy:4.0%}, clientes {ccpu:.1f} núcleos"
        if busy >= 0.9:
            # /proc/stat counts every program on those cores: on a shared machine the others'
            # load saturates them too, which the clients' own share tells apart.
            line += (f"  <- núcleos de los clientes saturados (los clientes tomaron {ccpu:.1f} "
                     f"de {client_cores}; el resto, PostgreSQL y otros programas): la tasa es la "
                     "que dan esos núcleos, no la de los daemons")
        print(line)
PY
