#!/usr/bin/env bash
# The demo behind `make demo`:
#   1. the built-in synthetic demo (its verification set is deliberately unlike
#      the training set, so the verdict is "not authentic", status 2);
#   2. the real job over a real network path: a local OpenAI-compatible server
#      answering from examples/answers-formal.jsonl, training by probing, a
#      saved fingerprint, verification against the same answers (authentic,
#      status 0), verification after the server switched to a model with
#      another style (substitution caught, status 2), and the diff of the two
#      fingerprints.
# Ends with status 0 when every step gave the verdict it should.
set -u
bin=${1:-build/pemtic}
here=$(cd "$(dirname "$0")/.." && pwd)
server_bin=$(dirname "$bin")/pemtic-replay-server
work=$(mktemp -d)
server_pid=""
failures=0

cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

section() { printf '\n\033[1m== %s ==\033[0m\n' "$1"; }

expect_status() {  # expected actual what
  if [ "$1" = "$2" ]; then
    printf '\033[32m-> exit status %s, as expected: %s\033[0m\n' "$2" "$3"
  else
    printf '\033[31m-> exit status %s, expected %s: %s\033[0m\n' "$2" "$1" "$3"
    failures=$((failures + 1))
  fi
}

start_server() {  # answers-file
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  "$server_bin" --answers "$1" ${port:+--port "$port"} >"$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 50); do
    grep -q listening "$work/server.out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] || { echo "demo: the local model server did not start" >&2; cat "$work/server.out" >&2; exit 1; }
  endpoint="http://127.0.0.1:$port/v1/chat/completions"
}

section "1. Built-in synthetic demo: pemtic -demo -analysegenome 0"
"$bin" -demo -analysegenome 0
expect_status 2 $? "the synthetic verification set is written in another style than the training set, so the model is judged not authentic"

section "2a. Train by probing a local OpenAI-compatible model (formal style)"
port=""
start_server "$here/examples/answers-formal.jsonl"
"$bin" -provider openai_compat -endpoint "$endpoint" -model demo-formal \
  -promptfile "$here/examples/prompts.list" -analysegenome 60 -workers 8 \
  -savefp "$work/formal.json" -trainonly
expect_status 0 $? "fingerprint trained and saved"

section "2b. Verify the same model against its stored fingerprint"
"$bin" -loadfp "$work/formal.json" -endpoint "$endpoint" -workers 8
expect_status 0 $? "same model, authentic"

section "2c. The server now answers with another model (casual style)"
start_server "$here/examples/answers-casual.jsonl"
"$bin" -loadfp "$work/formal.json" -endpoint "$endpoint" -workers 8
expect_status 2 $? "substituted model caught, not authentic"

section "2d. Fingerprint the second model and compare the two fingerprints"
"$bin" -provider openai_compat -endpoint "$endpoint" -model demo-casual \
  -promptfile "$here/examples/prompts.list" -analysegenome 60 -workers 8 \
  -savefp "$work/casual.json" -trainonly 2>/dev/null
expect_status 0 $? "second fingerprint trained"
"$bin" -diff1 "$work/formal.json" -diff2 "$work/casual.json"
expect_status 0 $? "diff printed"

echo
if [ "$failures" -eq 0 ]; then
  echo "demo finished: every step gave the expected verdict"
else
  echo "demo finished with $failures unexpected result(s)" >&2
  exit 1
fi
