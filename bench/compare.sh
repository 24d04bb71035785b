#!/usr/bin/env bash
# Runs a benchmark executable and prints each benchmark beside its floor, from one run in which
# the rounds of every benchmark are interleaved.
#
#   bash bench/compare.sh build/release/bin/bench_platform [FILTER]
#
# Naming rule: a benchmark BM_Name is compared with the benchmark BM_Name_Floor, the least work
# that gives the same answer (a plain loop, the raw library call, ...). Arguments follow the
# name: BM_Name/1000 pairs with BM_Name_Floor/1000. Benchmarks without a floor are run but not
# compared. FILTER is Google Benchmark's --benchmark_filter (a regular expression); keep the
# floors in it, e.g. 'BM_Ini'.
#
# Each benchmark runs ORV_BENCH_ROUNDS times (3 by default), and the rounds of all of them are
# run in a random order (Google Benchmark's random interleaving), so that a machine that gets
# slower or faster during the run moves both sides of a pair alike instead of one. Round i of a
# benchmark is paired with round i of its floor:
#   BM_Name: ours X ms, floor Y ms, ratio min A median B max C
# with X and Y the medians of the real time and A, B, C over the rounds' ratios; a summary line
# closes the report. ORV_BENCH_CPUS (a taskset list) runs the executable on those cores. The exit
# code is the benchmark's, or 1 when no pair was found.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "uso: $0 BENCHMARK [FILTRO]" >&2
  exit 2
fi
binary="$1"
filter="${2:-}"
rounds="${ORV_BENCH_ROUNDS:-3}"
if [ ! -x "$binary" ]; then
  echo "compare.sh: $binary no es un ejecutable" >&2
  exit 2
fi
pin=()
if [ -n "${ORV_BENCH_CPUS:-}" ]; then pin=(taskset -c "$ORV_BENCH_CPUS"); fi

json="$(mktemp)"
trap 'rm -f "$json"' EXIT

args=(--benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true
  "--benchmark_out=$json" --benchmark_out_format=json)
if [ -n "$filter" ]; then args+=("--benchmark_filter=$filter"); fi
# The console gets the benchmark's own table on stdout; keep it out of the report.
"${pin[@]}" "$binary" "${args[@]}" >/dev/null

python3 - "$json" <<'PY'
import json
import math
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

with open(sys.argv[1]) as f:
    data = json.load(f)

context = data.get("context", {})
if "postgresql_settings" in context:
    print(f"PostgreSQL: {context['postgresql_settings']}")

times = {}  # name -> {round: real time in ms}
for b in data.get("benchmarks", []):
    if b.get("run_type") != "iteration":
        continue
    name = b.get("run_name") or b["name"]
    if b.get("error_occurred"):
        print(f"{name}: {b.get('error_message', 'error')}")
        continue
    ms = b["real_time"] * UNIT_MS[b.get("time_unit", "ns")]
    times.setdefault(name, {})[b.get("repetition_index", 0)] = ms


def floor_name(name):
    base, sep, rest = name.partition("/")
    return base + "_Floor" + sep + rest


def is_floor(name):
    return name.partition("/")[0].endswith("_Floor")


pairs = []
for name, ours in times.items():
    if is_floor(name) or floor_name(name) not in times:
        continue
    floor = times[floor_name(name)]
    r = sorted(ours[i] / floor[i] if floor[i] > 0 else math.inf for i in ours if i in floor)
    if not r:
        continue
    pairs.append((name, statistics.median(r)))
    print(f"{name}: ours {statistics.median(ours.values()):.6g} ms, "
          f"floor {statistics.median(floor.values()):.6g} ms, "
          f"ratio min {r[0]:.2f} median {statistics.median(r):.2f} max {r[-1]:.2f} "
          f"({len(r)} rounds)")

if not pairs:
    print("No benchmark has a _Floor partner: nothing to compare.")
    sys.exit(1)
finite = [r for _, r in pairs if math.isfinite(r) and r > 0]
geomean = math.exp(sum(math.log(r) for r in finite) / len(finite)) if finite else math.inf
worst = max(pairs, key=lambda p: p[1])
print(f"Summary: {len(pairs)} pairs, geometric mean of the median ratios {geomean:.2f}, "
      f"worst {worst[0]} median ratio {worst[1]:.2f}")
PY
