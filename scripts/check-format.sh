#!/usr/bin/env bash
# Checks that every C++ source under src/, tests/, bench/ and fuzz/ is formatted by the committed
# .clang-format. Prints the files that are not and fails; fix them with
#   clang-format -i FILE...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: falta clang-format (bash scripts/install-deps.sh)" >&2
  exit 1
fi

mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  sort -z)
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

# One clang-format per file, in parallel; a file that needs changes prints its own name.
# shellcheck disable=SC2016 # $1 is expanded by the inner sh
offenders="$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" sh -c \
    'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' sh |
  sort)"

if [ -n "$offenders" ]; then
  echo "check-format: estos archivos no siguen .clang-format:" >&2
  while IFS= read -r f; do printf '  %s\n' "$f"; done <<<"$offenders" >&2
  echo "Corríjalos con: clang-format -i <archivo>..." >&2
  exit 1
fi
echo "check-format: ${#files[@]} archivos en orden"
