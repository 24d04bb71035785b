#!/usr/bin/env bash
# The daemon on PostgreSQL beside floors that run none of our code, with 1, 8 and 64 clients, all
# on loopback and on the same cores, in one run of the benchmark executable: rounds of every case
# alternate (random interleaving) and each ratio is given as min/median/max over the rounds, a
# round of one side paired with the same round of the other.
#
#   bash bench/appserver_pgbench.sh build/release/bin [ROUNDS]
#
# - the daemon's empty call (a remote method that reads no database) beside the best stock echo:
#   the echo service of bench/echo served with each server API and queue setting on each polling
#   engine; the best of them at each number of clients (highest median) is the floor;
# - the daemon's point read beside pgbench running the same statement, -M prepared and
#   -M extended, and beside libpq with the statement prepared;
# - the daemon's point read beside the two-hop bound, the most any process between the client and
#   the database can give: one call to the best echo and one pgbench read, one after the other,
#   1 / (1 / echo + 1 / pgbench prepared).
#
# Every process (the benchmark and its clients, the daemon, the echo servers, pgbench and the
# throwaway PostgreSQL) runs on the cores given by ORV_BENCH_CPUS (a taskset list, e.g. 0-7), or
# on the cores this script was given (its own affinity) when unset. Starts a throwaway PostgreSQL
# (fsync off: reads only) unless ORV_TEST_PG_URI is set.
set -euo pipefail

bindir="${1:-build/release/bin}"
rounds="${2:-3}"
bench="$bindir/orv_bench_appserver_daemon"
if [ ! -x "$bench" ]; then
  echo "appserver_pgbench.sh: falta $bench (compile el objetivo orv_bench_appserver_daemon)" >&2
  exit 2
fi
if ! command -v pgbench >/dev/null 2>&1; then
  echo "appserver_pgbench.sh: falta pgbench (paquete postgresql-contrib)" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
cpus="${ORV_BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //')}"
pin=(taskset -c "$cpus")

cluster=""
if [ -z "${ORV_TEST_PG_URI:-}" ]; then
  eval "$("${pin[@]}" "$here/scripts/pg-throwaway.sh" start)"
  export ORV_TEST_PG_URI
  cluster="$ORV_TEST_PG_DIR"
fi
cleanup() {
  if [ -n "$cluster" ]; then "$here/scripts/pg-throwaway.sh" stop "$cluster"; fi
  rm -f "${json:-}"
}
trap cleanup EXIT

json="$(mktemp)"
"${pin[@]}" "$bench" --benchmark_filter='BM_DaemonQueries|BM_DaemonCalls|BM_Echo/' \
  --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null

python3 - "$json" "$cpus" <<'PY'
import json, re, statistics, sys

data = json.load(open(sys.argv[1]))
cpus = sys.argv[2]
rates = {}  # (kind, clients) -> {repetition: rate}
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["name"]
    if b.get("error_occurred"):
        print(f"{name}: {b.get('error_message', 'error')}")
        sys.exit(1)
    m = re.search(r"threads:(\d+)", name) or re.search(r"clients:(\d+)", name)
    clients = int(m.group(1)) if m else 1
    if name.startswith("BM_Echo/"):
        kind = "eco " + "/".join(re.findall(r"(?:api|queues|engine):([^/]+)", name))
    elif "_Pgbench" in name:
        kind = "pgbench prepared" if "prepared:1" in name else "pgbench extended"
    elif "_Floor" in name:
        kind = "libpq"
    elif name.startswith("BM_DaemonCalls"):
        kind = "llamada"
    else:
        kind = "lectura"
    rates.setdefault((kind, clients), {})[b.get("repetition_index", 0)] = b["items_per_second"]

def med(kind, c):
    v = rates.get((kind, c), {})
    return statistics.median(v.values()) if v else 0.0

def ratios(ours, floor):
    """min/median/max of ours/floor over the rounds both ran."""
    r = sorted(ours[i] / floor[i] for i in ours if i in floor and floor[i] > 0)
    if not r:
        return "-"
    return f"{r[0]:.2f}/{statistics.median(r):.2f}/{r[-1]:.2f}"

counts = (1, 8, 64)
echoes = sorted({k for k, _ in rates if k.startswith("eco ")})
best = {c: max(echoes, key=lambda k: med(k, c)) for c in counts} if echoes else {}

print(f"Núcleos {cpus}; {max(len(v) for v in rates.values())} rondas intercaladas; "
      "razones min/mediana/máx por ronda")
print()
print("Eco de serie (api/colas/motor), llamadas por segundo, mediana:")
print(f"{'':24}" + "".join(f"{c:>10}" for c in counts))
for k in echoes:
    line = f"{k[4:]:24}" + "".join(
        f"{med(k, c):>9.0f}{'*' if best.get(c) == k else ' '}" for c in counts)
    print(line)
print("(* el mejor para ese número de clientes: el suelo de la llamada vacía)")
print()
print(f"{'clientes':>8} {'llamada/s':>10} {'mejor eco/s':>11} {'llamada/eco':>15}  meta >= 0.8")
for c in counts:
    if c not in best:
        continue
    print(f"{c:>8} {med('llamada', c):>10.0f} {med(best[c], c):>11.0f} "
          f"{ratios(rates.get(('llamada', c), {}), rates[(best[c], c)]):>15}")
print()

def bound(c):
    echo = rates.get((best.get(c), c), {})
    pg = rates.get(("pgbench prepared", c), {})
    return {i: 1 / (1 / echo[i] + 1 / pg[i]) for i in echo if i in pg and echo[i] and pg[i]}

print(f"{'clientes':>8} {'lectura/s':>10} {'libpq prep':>10} {'pgb prep':>9} {'pgb ext':>9}"
      f" {'dos saltos':>10} {'lect/pgb prep':>14} {'lect/pgb ext':>14} {'lect/2 saltos':>14}")
for c in counts:
    ours = rates.get(("lectura", c), {})
    b = bound(c)
    print(f"{c:>8} {med('lectura', c):>10.0f} {med('libpq', c):>10.0f}"
          f" {med('pgbench prepared', c):>9.0f} {med('pgbench extended', c):>9.0f}"
          f" {statistics.median(b.values()) if b else 0:>10.0f}"
          f" {ratios(ours, rates.get(('pgbench prepared', c), {})):>14}"
          f" {ratios(ours, rates.get(('pgbench extended', c), {})):>14}"
          f" {ratios(ours, b):>14}")
print("metas: lectura/pgbench prepared >= 0.25 con 8 clientes; lectura/dos saltos >= 0.8")
PY
