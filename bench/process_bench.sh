#!/usr/bin/env bash
# Whole-process figures of the engine beside their targets: start-up
# (-version, -h), training from standard input on the first 500 answers of
# every corpus model (-trainstdin -trainonly), and verification of 60 answers
# against a stored fingerprint (load + generate + compare). Times
# are medians over several runs; peak is the largest resident set of any run.
# The machine's load moves wall time: compare medians, not single runs.
# Usage: bench/process_bench.sh [build dir] [corpus dir]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-bench}"
corpus="${2:-$here/data/corpus}"
pemtic="$build/pemtic"
stats="$build/bench/run_stats"
verification_bench="$build/bench/verification_bench"
runs="${PEMTIC_BENCH_RUNS:-11}"

for tool in "$pemtic" "$stats" "$verification_bench"; do
    [[ -x "$tool" ]] || { echo "missing $tool (run make bench)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
# row LABEL TARGET_TEXT TARGET_FIELD LIMIT FIGURES: one table line, "met" when FIELD <= LIMIT.
row() {
    local label="$1" target="$2" key="$3" limit="$4" figures="$5" verdict
    verdict="$(awk -v v="$(field "$key" "$figures")" -v l="$limit" 'BEGIN { print (v <= l) ? "met" : "MISSED" }')"
    printf '%-36s %8s %8s %8s %8s   %-16s %s\n' "$label" "$(field wall_ms "$figures")" "$(field user_ms "$figures")" \
        "$(field sys_ms "$figures")" "$(field peak_mb "$figures")" "$target" "$verdict"
}

printf '%-36s %8s %8s %8s %8s   %-16s %s\n' case "wall ms" "user ms" "sys ms" "peak MB" target ""
row "pemtic -version" "wall <= 5 ms" wall_ms 5 "$("$stats" -n $((runs * 3)) -- "$pemtic" -version)"
row "pemtic -h" "wall <= 5 ms" wall_ms 5 "$("$stats" -n $((runs * 3)) -- "$pemtic" -h)"

for answers in "$corpus"/*.jsonl; do
    model="$(basename "$answers" .jsonl)"
    head -n 500 "$answers" >"$work/$model.jsonl"
    figures="$("$stats" -n "$runs" -i "$work/$model.jsonl" -- "$pemtic" -trainstdin -trainonly)"
    row "train 500 $model" "peak <= 32 MB" peak_mb 32 "$figures"
    [[ "$model" == gpt-4-turbo-2024-04-09 ]] && row "  (the timed case)" "wall <= 60 ms" wall_ms 60 "$figures"
done

# No command verifies without calling a provider, so this one is measured in
# process: against a fingerprint of the default 60 training answers, and of 500.
verify_ms() {
    "$verification_bench" --benchmark_filter="^BM_VerifyStored60/trained:$1\$" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /_median"?$/ { print $3 }'
}
for trained in 60 500; do
    row "verify 60 vs stored $trained (in process)" "wall <= 30 ms" wall_ms 30 \
        "wall_ms=$(verify_ms "$trained") user_ms= sys_ms= peak_mb="
done
