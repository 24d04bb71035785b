#!/usr/bin/env bash
# Runs a benchmark executable and prints each benchmark beside its floor, from one run.
#
#   bash bench/compare.sh build/release/bin/bench_platform [FILTER]
#
# Naming rule: a benchmark BM_Name is compared with the benchmark BM_Name_Floor, the least work
# that gives the same answer (a plain loop, the raw library call, ...). Arguments follow the
# name: BM_Name/1000 pairs with BM_Name_Floor/1000. Benchmarks without a floor are run but not
# compared. FILTER is Google Benchmark's --benchmark_filter (a regular expression); keep the
# floors in it, e.g. 'BM_Ini'.
#
# Each benchmark runs three times; the medians of the real time are compared:
#   BM_Name: ours X ms, floor Y ms, ratio R
# and a summary line closes the report. The exit code is the benchmark's, or 1 when no pair
# was found.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "uso: $0 BENCHMARK [FILTRO]" >&2
  exit 2
fi
binary="$1"
filter="${2:-}"
if [ ! -x "$binary" ]; then
  echo "compare.sh: $binary no es un ejecutable" >&2
  exit 2
fi

json="$(mktemp)"
trap 'rm -f "$json"' EXIT

args=(--benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
  "--benchmark_out=$json" --benchmark_out_format=json)
if [ -n "$filter" ]; then args+=("--benchmark_filter=$filter"); fi
# The console gets the benchmark's own JSON on stdout; keep it out of the report.
"$binary" "${args[@]}" >/dev/null

python3 - "$json" <<'PY'
import json
import math
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

with open(sys.argv[1]) as f:
    data = json.load(f)

medians = {}
for b in data.get("benchmarks", []):
    if b.get("run_type") != "aggregate" or b.get("aggregate_name") != "median":
        continue
    name = b.get("run_name") or b["name"].rsplit("_median", 1)[0]
    medians[name] = b["real_time"] * UNIT_MS[b.get("time_unit", "ns")]


def floor_name(name):
    base, sep, rest = name.partition("/")
    return base + "_Floor" + sep + rest


def is_floor(name):
    return name.partition("/")[0].endswith("_Floor")


ratios = []
for name in medians:
    if is_floor(name):
        continue
    partner = floor_name(name)
    if partner not in medians:
        continue
    ours, floor = medians[name], medians[partner]
    ratio = ours / floor if floor > 0 else math.inf
    ratios.append((name, ratio))
    print(f"{name}: ours {ours:.6g} ms, floor {floor:.6g} ms, ratio {ratio:.2f}")

if not ratios:
    print("No benchmark has a _Floor partner: nothing to compare.")
    sys.exit(1)
finite = [r for _, r in ratios if math.isfinite(r) and r > 0]
geomean = math.exp(sum(math.log(r) for r in finite) / len(finite)) if finite else math.inf
worst = max(ratios, key=lambda p: p[1])
print(f"Summary: {len(ratios)} pairs, geometric mean ratio {geomean:.2f}, "
      f"worst {worst[0]} ratio {worst[1]:.2f}")
PY
