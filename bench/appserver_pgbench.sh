#!/usr/bin/env bash
# Queries per second of the daemon on PostgreSQL beside pgbench running the same SELECT, with 1, 8
# and 64 clients, all on loopback. Starts a throwaway PostgreSQL unless ORV_TEST_PG_URI is set.
#
#   bash bench/appserver_pgbench.sh build/release/bin
set -euo pipefail

bindir="${1:-build/release/bin}"
bench="$bindir/orv_bench_appserver_daemon"
if [ ! -x "$bench" ]; then
  echo "appserver_pgbench.sh: falta $bench (compile el objetivo orv_bench_appserver_daemon)" >&2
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
  if [ -n "${db:-}" ]; then psql "$ORV_TEST_PG_URI" -qAtc "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true; fi
  if [ -n "$cluster" ]; then "$here/scripts/pg-throwaway.sh" stop "$cluster"; fi
  rm -f "${json:-}" "${script:-}"
}
trap cleanup EXIT

json="$(mktemp)"
"$bench" --benchmark_filter='BM_DaemonQueries' --benchmark_out="$json" \
  --benchmark_out_format=json >/dev/null

# The same table and rows for pgbench: the server's own commands fill a fresh database.
db="orv_pgbench_$$"
psql "$ORV_TEST_PG_URI" -qAtc "CREATE DATABASE $db" >/dev/null
dburi="$(python3 -c 'import sys, urllib.parse as u; p = u.urlparse(sys.argv[1]); print(p._replace(path="/" + sys.argv[2]).geturl())' "$ORV_TEST_PG_URI" "$db")"
"$bindir/orvane-appserver" init "$dburi" >/dev/null
echo "bench-clave" | "$bindir/orvane-appserver" demo "$dburi" --rows 10000 >/dev/null

script="$(mktemp)"
cat > "$script" <<'SQL'
\set i random(0, 9999)
\set n :i % 12 + 1
SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 99 AND COD_NIVE = :n AND COD_GRAE = 'G' || lpad(CAST(:i AS text), 8, '0');
SQL

declare -A pgb
for clients in 1 8 64; do
  threads=$(( clients < 8 ? clients : 8 ))
  tps="$(pgbench -n -M extended -T 5 -c "$clients" -j "$threads" -f "$script" "$dburi" 2>/dev/null \
        | awk '/^tps = / { print $3; exit }')"
  pgb[$clients]="$tps"
done

python3 - "$json" "${pgb[1]}" "${pgb[8]}" "${pgb[64]}" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
pg = {1: float(sys.argv[2]), 8: float(sys.argv[3]), 64: float(sys.argv[4])}
ours, floor, hops = {}, {}, {}
for b in data["benchmarks"]:
    name = b["name"]
    threads = b.get("threads", 1)
    rate = b.get("items_per_second", 0.0)
    table = floor if "_Floor" in name else hops if "_TwoHops" in name else ours
    table[threads] = rate
# "dos saltos": an empty call to the daemon plus the libpq read, one after the other; the most
# any daemon between client and database can give.
print(f"{'clientes':>8} {'daemon q/s':>12} {'dos saltos':>12} {'libpq q/s':>12} {'pgbench tps':>12}"
      f" {'daemon/pgbench':>15} {'dos saltos/pgbench':>19}")
for c in (1, 8, 64):
    o, h, f, p = ours.get(c, 0.0), hops.get(c, 0.0), floor.get(c, 0.0), pg[c]
    ratio = o / p if p else float("nan")
    hratio = h / p if p else float("nan")
    print(f"{c:>8} {o:>12.0f} {h:>12.0f} {f:>12.0f} {p:>12.0f} {ratio:>15.2f} {hratio:>19.2f}")
PY
