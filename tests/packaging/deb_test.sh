#!/usr/bin/env bash
# The Debian package, built by the script behind `make deb` from this build's
# programs: the build prints no warning, lintian reports no error or warning, the
# dependencies cover the libraries both programs load, and unpacked into a
# scratch folder (never the machine's own /usr) the binary runs, the manual
# page renders without a warning and names every option `pemtic -h` lists,
# the completion script loads, the schemas are valid draft 2020-12 schemas,
# and the README's keyless walk-through runs from the package's own paths:
# the packaged replay server answering from the packaged example answers is
# fingerprinted and verified by the packaged binary.
#
#   deb_test.sh SOURCE_DIR VERSION BINARY REPLAY_SERVER MANPAGE COMPLETION
set -euo pipefail
src=$1 version=$2 binary=$3 replay_server=$4 manpage=$5 completion=$6
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in dpkg-deb dpkg-shlibdeps lintian man bash python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
done
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

deb=$("$src/scripts/build_deb.sh" "$version" "$binary" "$replay_server" "$manpage" "$completion" "$work" \
  2>"$work/build.err") || fail "build_deb.sh failed: $(cat "$work/build.err")"
# `make deb` shows this stream: a warning there (dpkg-shlibdeps' included) is a fault of the script.
! grep -qi warning "$work/build.err" || fail "build_deb.sh warns: $(cat "$work/build.err")"
[ "$(basename "$deb")" = "pemtic_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $deb"

if ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
  cat "$work/lintian.txt" >&2
  fail "lintian reports errors or warnings"
fi
echo "lintian:"
cat "$work/lintian.txt"

# Every shared library either program needs comes from a package in Depends,
# and libcurl, which pemtic opens at run time, is there too.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case ", $depends," in *", libcurl4 (>= 7.66.0),"*) ;; *) fail "libcurl4 missing from Depends" ;; esac
for program in "$binary" "$replay_server"; do
  while read -r library; do
    path=$(ldd "$program" | awk -v l="$library" '$1 == l { print $3 }')
    [ -n "$path" ] || fail "ldd does not resolve $library of $program"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path")
    owner=${owner%%:*}
    case ", $depends" in *", $owner "* | *", $owner,"* | *", $owner") ;; *) fail "$library ($owner) of $program is not in Depends" ;; esac
  done < <(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/pemtic usr/share/man/man1/pemtic.1.gz usr/share/bash-completion/completions/pemtic \
  usr/share/doc/pemtic/README.md usr/share/doc/pemtic/mcp-rules.md usr/share/doc/pemtic/copyright \
  usr/share/doc/pemtic/changelog.gz \
  usr/share/doc/pemtic/examples/systemd/pemtic-verify.service \
  usr/share/doc/pemtic/examples/systemd/pemtic-verify.timer \
  usr/share/doc/pemtic/examples/systemd/pemtic.env.example \
  usr/share/pemtic/examples/answers-formal.jsonl usr/share/pemtic/examples/answers-casual.jsonl \
  usr/share/pemtic/examples/prompts.list; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
[ -x "$root/usr/lib/pemtic/pemtic-replay-server" ] || fail "usr/lib/pemtic/pemtic-replay-server is not in the package"
# Every schema of the source tree, unchanged, and each a valid schema.
schemas=$root/usr/share/pemtic/schemas
for schema in "$src"/docs/schemas/*.json; do
  cmp -s "$schema" "$schemas/$(basename "$schema")" || fail "schemas/$(basename "$schema") is not in the package as written"
done
[ "$(find "$schemas" -type f | wc -l)" -eq "$(find "$src/docs/schemas" -name '*.json' | wc -l)" ] ||
  fail "the package's schemas are not those of docs/schemas: $(ls "$schemas")"
python3 - "$schemas"/*.json <<'CHECK' || fail "a packaged schema is not a valid JSON schema"
import json, sys
import jsonschema
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        jsonschema.Draft202012Validator.check_schema(json.load(f))
CHECK

got=$("$root/usr/bin/pemtic" -version) || fail "pemtic -version failed"
[ "$got" = "Pemtic $version" ] || fail "pemtic -version printed '$got'"

page=$(LC_ALL=C MANWIDTH=120 man --warnings -l -P cat "$root/usr/share/man/man1/pemtic.1.gz" 2>"$work/man.err") ||
  fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION MODES OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" <<<"$page" || fail "the manual page has no $section section"
done
# The page and the README say where the package put the replay server, the
# examples and the schemas.
for path in /usr/lib/pemtic/pemtic-replay-server /usr/share/pemtic/examples/ /usr/share/pemtic/schemas/; do
  [ -e "$root$path" ] || fail "$path is not in the package"
  grep -qF -- "$path" <<<"$page" || fail "the manual page does not name $path"
  grep -qF -- "$path" "$root/usr/share/doc/pemtic/README.md" || fail "the README does not name $path"
done
# The listing of -h and the page come from the same table: every option and
# every environment variable of the listing is on the page.
"$root/usr/bin/pemtic" -h >"$work/usage.txt" || fail "pemtic -h failed"
options=$(sed -n 's/^  \(-[^ 	]*\).*/\1/p' "$work/usage.txt")
[ "$(wc -l <<<"$options")" -gt 50 ] || fail "pemtic -h lists too few options: $options"
for option in $options; do
  grep -qE -- "(^|[[:space:]])${option//./\\.}([[:space:]]|$)" <<<"$page" || fail "the manual page lacks $option"
done
for variable in $(sed -n 's/.*(env \([A-Z0-9_]*\) when empty).*/\1/p' "$work/usage.txt"); do
  grep -qw -- "$variable" <<<"$page" || fail "the manual page lacks $variable"
done

registered=$(bash --norc --noprofile -c 'source "$1" && complete -p pemtic' _ \
  "$root/usr/share/bash-completion/completions/pemtic") || fail "the completion script does not load"
[ "$registered" = "complete -F _pemtic pemtic" ] || fail "completion registered as '$registered'"
# The README's keyless walk-through with the package's paths: the replay
# server from /usr/lib/pemtic answering from /usr/share/pemtic/examples, a
# fingerprint trained from it and verified against it (authentic), then
# against the other example answers (not authentic).
cd "$work" # where a failed run leaves its answers file
packaged_server=$root/usr/lib/pemtic/pemtic-replay-server
examples=$root/usr/share/pemtic/examples
"$packaged_server" --help >"$work/server-help.txt" || fail "pemtic-replay-server --help failed"
grep -q -- "--answers FILE" "$work/server-help.txt" || fail "pemtic-replay-server --help printed $(cat "$work/server-help.txt")"
start_server() { # answers file; sets endpoint
  [ -z "$server_pid" ] || { kill "$server_pid" && wait "$server_pid" 2>/dev/null || true; }
  "$packaged_server" --answers "$1" >"$work/server.out" 2>&1 &
  server_pid=$!
  local port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
    [ -z "$port" ] && kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || fail "the packaged replay server did not start: $(cat "$work/server.out")"
  endpoint="http://127.0.0.1:$port/v1/chat/completions"
}
verify_status() { # expected status
  local status=0
  "$root/usr/bin/pemtic" -loadfp "$work/formal.json" -endpoint "$endpoint" >"$work/verify.out" 2>&1 || status=$?
  [ "$status" -eq "$1" ] || fail "verifying against the packaged replay server exited $status, not $1: $(tail -5 "$work/verify.out")"
}
start_server "$examples/answers-formal.jsonl"
"$root/usr/bin/pemtic" -provider openai_compat -endpoint "$endpoint" -model demo-formal \
  -promptfile "$examples/prompts.list" -analysegenome 60 -savefp "$work/formal.json" -trainonly \
  >"$work/train.out" 2>&1 || fail "training against the packaged replay server failed: $(tail -5 "$work/train.out")"
verify_status 0
start_server "$examples/answers-casual.jsonl"
verify_status 2
echo "package ok: $deb"
