#!/usr/bin/env bash
# Peak resident memory of training from standard input on the first 500
# answers of every corpus model, with the fingerprint saved as in real use.
# Usage: bench/peak_memory.sh [path/to/pemtic] [corpus dir]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
pemtic="${1:-$here/build-bench/pemtic}"
corpus="${2:-$here/data/corpus}"

[[ -x "$pemtic" ]] || { echo "no pemtic binary at $pemtic (run make bench)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-32s %10s %12s %14s\n' model "input KB" "file KB" "peak RSS MB"
for answers in "$corpus"/*.jsonl; do
    head -n 500 "$answers" >"$work/sample.jsonl"
    /usr/bin/time -v -o "$work/time.txt" "$pemtic" -trainstdin -trainonly -savefp "$work/fp.json" \
        <"$work/sample.jsonl" >/dev/null 2>"$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
    peak_kb="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
    printf '%-32s %10d %12d %14.1f\n' "$(basename "$answers" .jsonl)" \
        $(( $(stat -c %s "$work/sample.jsonl") / 1024 )) $(( $(stat -c %s "$work/fp.json") / 1024 )) \
        "$(awk -v kb="$peak_kb" 'BEGIN { print kb / 1024 }')"
done
