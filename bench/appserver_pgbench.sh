#!/usr/bin/env bash
# Point reads per second of the daemon on PostgreSQL beside pgbench running the same SELECT on the
# same rows, with 1, 8 and 64 clients, all on loopback, in one run of the benchmark executable:
# rounds of the daemon, libpq, the two-hop bound and pgbench alternate (random interleaving), and
# the table gives min/median/max over the rounds. Starts a throwaway PostgreSQL unless
# ORV_TEST_PG_URI is set.
#
#   bash bench/appserver_pgbench.sh build/release/bin [ROUNDS]
set -euo pipefail

bindir="${1:-build/release/bin}"
rounds="${2:-3}"
bench="$bindir/orv_bench_appserver_daemon"
if [ ! -x "$bench" ]; then
  echo "appserver_pgbench.sh: falta $bench (compile el objetivo orv_bench_appserver_daemon)" >&2
  exit 2
fi
if ! command -v pgbench >/dev/null 2>&1; then
  echo "appserver_pgbench.sh: falta pgbench (paquete postgresql)" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"

cluster=""
if [ -z "${ORV_TEST_PG_URI:-}" ]; then
  eval "$("$here/scripts/pg-throwaway.sh" start)"
  export ORV_TEST_PG_URI
  cluster="$ORV_TEST_PG_DIR"
fi
cleanup() {
  if [ -n "$cluster" ]; then "$here/scripts/pg-throwaway.sh" stop "$cluster"; fi
  rm -f "${json:-}"
}
trap cleanup EXIT

json="$(mktemp)"
"$bench" --benchmark_filter='BM_DaemonQueries' --benchmark_repetitions="$rounds" \
  --benchmark_enable_random_interleaving=true --benchmark_out="$json" \
  --benchmark_out_format=json >/dev/null

python3 - "$json" <<'PY'
import json, re, statistics, sys
data = json.load(open(sys.argv[1]))
rates = {}  # (kind, clients) -> [rate per round]
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["name"]
    m = re.search(r"threads:(\d+)", name) or re.search(r"clients:(\d+)", name)
    clients = int(m.group(1)) if m else 1
    kind = ("pgbench" if "_Pgbench" in name else "libpq" if "_Floor" in name
            else "dos saltos" if "_TwoHops" in name else "daemon")
    rates.setdefault((kind, clients), []).append(b.get("items_per_second", 0.0))

def med(kind, c):
    v = rates.get((kind, c), [])
    return statistics.median(v) if v else 0.0

def ratio_range(kind, c):
    ours, pg = rates.get((kind, c), []), rates.get(("pgbench", c), [])
    if not ours or not pg:
        return "-"
    # Rounds paired in the order they ran; min/median/max of their ratios.
    r = sorted(o / p for o, p in zip(ours, pg) if p)
    return f"{r[0]:.2f}/{statistics.median(r):.2f}/{r[-1]:.2f}"

# "dos saltos": an empty call to the daemon plus the libpq read, one after the other; the most
# any daemon between client and database can give.
print(f"{'clientes':>8} {'daemon q/s':>11} {'dos saltos':>11} {'libpq q/s':>10} {'pgbench':>10}"
      f" {'daemon/pgbench min/med/max':>27} {'dos saltos/pgbench':>19}")
for c in (1, 8, 64):
    print(f"{c:>8} {med('daemon', c):>11.0f} {med('dos saltos', c):>11.0f} {med('libpq', c):>10.0f}"
          f" {med('pgbench', c):>10.0f} {ratio_range('daemon', c):>27} {ratio_range('dos saltos', c):>19}")
PY
