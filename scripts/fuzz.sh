#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang with ASan and UBSan) and runs each one on a
# copy of its seed corpus for SECONDS seconds (CI: 20; a long run: 600 or more), then prints the
# executions and crashes per target. A target with a dictionary fuzz/dict/<target>.dict (its
# tokens, and runs that open nesting fast) gets it as libFuzzer's -dict. Findings (crash-*,
# leak-*, timeout-*) land in build/fuzz/findings/<target>/; new inputs that raise coverage can be
# folded back into fuzz/corpus with MERGE=1.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET ...]
#
# Exits with 1 when a target crashed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${1:-20}"
shift || true
jobs="$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

failed=0
report=()
for t in "${targets[@]}"; do
  bin="build/fuzz/bin/$t"
  findings="build/fuzz/findings/$t"
  work="build/fuzz/work/$t"
  rm -rf "$work"
  mkdir -p "$findings" "$work"
  cp fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  log="build/fuzz/findings/$t.log"
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi
  rc=0
  "$bin" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    "${dict[@]}" -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1 || rc=$?
  execs="$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)"
  crashes="$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  if [ "$rc" -ne 0 ]; then
    failed=1
    echo "fuzz.sh: $t terminó con $rc; véase $log" >&2
  fi
  if [ "${MERGE:-0}" = "1" ]; then
    "$bin" -merge=1 fuzz/corpus/"$t" "$work" >/dev/null 2>&1 || true
  fi
  report+=("$(printf '%-24s %12s ejecuciones %4s fallos' "$t" "$execs" "$crashes")")
done
printf '%s\n' "${report[@]}"
exit "$failed"
