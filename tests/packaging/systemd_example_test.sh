#!/usr/bin/env bash
# The systemd example in examples/systemd: systemd-analyze verify accepts
# the service and the timer (the manual page they cite included), and the
# service's command line, run as systemd would run it with the variables of
# the example environment file, verifies a stored fingerprint against a
# local model server and keeps the event Splunk refused in the spool.
#
#   systemd_example_test.sh SOURCE_DIR BINARY REPLAY_SERVER MANPAGE
set -euo pipefail
src=$1 binary=$2 replay=$3 manpage=$4
example=$src/examples/systemd
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (scripts/bootstrap.sh installs it)"
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The units name /usr/bin/pemtic, which this machine does not have: verify
# copies that name the binary under test instead, and nothing else changed.
mkdir "$work/units" "$work/man" "$work/man/man1"
for unit in pemtic-verify.service pemtic-verify.timer; do
  sed "s|/usr/bin/pemtic |$binary |" "$example/$unit" >"$work/units/$unit"
done
cmp -s "$example/pemtic-verify.timer" "$work/units/pemtic-verify.timer" || fail "the timer names the binary"
cmp -s "$example/pemtic-verify.service" "$work/units/pemtic-verify.service" && fail "the service does not run /usr/bin/pemtic"
cp "$manpage" "$work/man/man1/pemtic.1"
if ! MANPATH=$work/man systemd-analyze verify "$work/units/pemtic-verify.service" "$work/units/pemtic-verify.timer" \
  >"$work/verify.txt" 2>&1 || [ -s "$work/verify.txt" ]; then
  cat "$work/verify.txt" >&2
  fail "systemd-analyze verify rejects the example"
fi

# Secrets come only from the environment file.
grep -qx 'EnvironmentFile=/etc/pemtic/pemtic.env' "$example/pemtic-verify.service" || fail "no EnvironmentFile"
grep -q 'mode 0600' "$example/pemtic.env.example" || fail "the environment file does not ask for mode 0600"
if grep -Eq -- '-(splunk\.token|sentinel\.key|datadog\.api-key|elastic\.password|elastic\.api-key|loki\.password|webhook\.headers|otlp\.headers|mcp\.headers)' \
  "$example/pemtic-verify.service"; then
  fail "the service puts a secret on the command line"
fi

# A fingerprint trained against a local model server, where the unit keeps it.
"$replay" --answers "$src/examples/answers-formal.jsonl" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q listening "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
[ -n "$port" ] || fail "the local model server did not start: $(cat "$work/server.out")"
state=$work/state
mkdir -p "$state/pemtic"
"$binary" -provider openai_compat -endpoint "http://127.0.0.1:$port/v1/chat/completions" -model formal \
  -promptfile "$src/examples/prompts.list" -analysegenome 60 -workers 8 -savefp "$state/pemtic/model.json" \
  -trainonly >/dev/null 2>"$work/train.err" || fail "training failed: $(cat "$work/train.err")"

# The example environment file with the site's values pointed at loopback:
# the model server, which also stands in for a Splunk that refuses the event.
sed -e "s|^PEMTIC_ENDPOINT=.*|PEMTIC_ENDPOINT=http://127.0.0.1:$port/v1/chat/completions|" \
  -e "s|^PEMTIC_SPLUNK_URL=.*|PEMTIC_SPLUNK_URL=http://127.0.0.1:$port|" "$example/pemtic.env.example" >"$work/pemtic.env"
grep -q "^PEMTIC_SPLUNK_URL=http://127.0.0.1:$port\$" "$work/pemtic.env" || fail "no PEMTIC_SPLUNK_URL in the example"
grep -q '^PEMTIC_SPLUNK_TOKEN=' "$work/pemtic.env" || fail "no PEMTIC_SPLUNK_TOKEN in the example"

# ExecStart as systemd runs it: continuation lines joined, %S the state
# root, ${NAME} one word each from the environment file (whose values hold
# no blanks).
command=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$work/units/pemtic-verify.service" | sed 's/\\$//' | tr '\n' ' ')
command=${command#ExecStart=}
command=${command//%S/$state}
status=0
(
  set -a
  # shellcheck disable=SC1091
  . "$work/pemtic.env"
  set +a
  eval "set -- $command"
  exec "$@"
) >"$work/run.out" 2>"$work/run.err" || status=$?
[ "$status" -eq 0 ] || fail "the service's command ended with status $status: $(cat "$work/run.err")"
grep -q '"is_authentic":true' "$work/run.out" && fail "the event went to standard output, not to Splunk"
shopt -s nullglob
kept=("$state"/pemtic/spool/*.json)
[ "${#kept[@]}" -eq 1 ] || fail "expected one kept event, found ${#kept[@]}: $(cat "$work/run.err")"
grep -q '"is_authentic":true' "${kept[0]}" || fail "the kept event is not the authentic verdict: $(cat "${kept[0]}")"
echo "systemd example ok"
