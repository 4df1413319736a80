#!/usr/bin/env bash
# Builds the Debian package pemtic_<version>_<arch>.deb from a built binary,
# the replay server and the documents generated from the option table:
#
#   scripts/build_deb.sh VERSION BINARY REPLAY_SERVER MANPAGE COMPLETION OUTDIR
#
# Besides /usr/bin/pemtic it installs the replay server the README's keyless
# walk-through starts (/usr/lib/pemtic/), the example answers and prompts
# (/usr/share/pemtic/examples/) and the JSON schemas of the records
# (/usr/share/pemtic/schemas/). The dependencies are those dpkg-shlibdeps
# reads from both programs, plus libcurl, which pemtic loads at run time
# (dlopen) and so does not link.
# Prints the path of the package. Needs dpkg-dev; no root and no fakeroot
# (the files are owned by root:root through dpkg-deb --root-owner-group).
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: $0 VERSION BINARY REPLAY_SERVER MANPAGE COMPLETION OUTDIR" >&2
  exit 2
fi
version=$1 binary=$2 replay_server=$3 manpage=$4 completion=$5 outdir=$6
here=$(cd "$(dirname "$0")/.." && pwd)
# libcurl.so.4 with curl_multi_poll, the newest entry point the program binds.
curl_dependency="libcurl4 (>= 7.66.0)"
maintainer="Pemtic developers <pemtic@example.org>"

umask 022
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# dpkg-shlibdeps expects the files in debian/<package>.
root=$stage/debian/pemtic
doc=$root/usr/share/doc/pemtic
share=$root/usr/share/pemtic
install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/pemtic" "$root/usr/share/man/man1" \
  "$root/usr/share/bash-completion/completions" "$doc/examples/systemd" "$share/examples" "$share/schemas"

install -m 0755 "$binary" "$root/usr/bin/pemtic"
install -m 0755 "$replay_server" "$root/usr/lib/pemtic/pemtic-replay-server"
programs=("$root/usr/bin/pemtic" "$root/usr/lib/pemtic/pemtic-replay-server")
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${programs[@]}"
gzip -9n <"$manpage" >"$root/usr/share/man/man1/pemtic.1.gz"
install -m 0644 "$completion" "$root/usr/share/bash-completion/completions/pemtic"
install -m 0644 "$here/README.md" "$doc/README.md"
install -m 0644 "$here/docs/mcp-rules.md" "$doc/mcp-rules.md"
install -m 0644 "$here/packaging/deb/copyright" "$doc/copyright"
install -m 0644 "$here"/examples/systemd/* "$doc/examples/systemd/"
install -m 0644 "$here"/examples/*.jsonl "$here"/examples/prompts.list "$share/examples/"
install -m 0644 "$here"/docs/schemas/*.json "$share/schemas/"

# The changelog entry of this version; its date is the last commit's when
# there is one, so the same tree gives the same package.
date=$(git -C "$here" log -1 --format=%cD 2>/dev/null || true)
[ -n "$date" ] || date=$(date -R)
printf 'pemtic (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$date" | gzip -9n >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz" "$root/usr/share/man/man1/pemtic.1.gz"

# dpkg-shlibdeps reads the package list from debian/control. Each program is
# one word, -eFILE: a separate "-e FILE" is an empty -e (which dpkg-shlibdeps
# warns has no package directory) followed by FILE.
printf 'Source: pemtic\n\nPackage: pemtic\nArchitecture: any\n' >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "${programs[@]/#/-e}")
shlibs=${shlibs#shlibs:Depends=}

arch=$(dpkg --print-architecture)
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: pemtic
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $shlibs, $curl_dependency
Section: utils
Priority: optional
Description: fingerprint language models and MCP servers, verify them later
 Pemtic sends a language model behind an HTTP API (OpenAI and compatible
 servers such as Azure OpenAI, Ollama and vLLM, Anthropic, Gemini) a set of
 prompts, stores the style of its answers as a fingerprint, and later checks
 that the same model still answers. It does the same for Model Context
 Protocol servers. Every verdict is reflected in the exit status and can be
 shipped as a JSON event to a SIEM (Splunk, Microsoft Sentinel, Datadog,
 Elasticsearch, Loki, OpenTelemetry, syslog or a webhook).
 .
 A local OpenAI-compatible replay server (/usr/lib/pemtic/) and example
 answers (/usr/share/pemtic/examples/) let it be tried without an API key;
 /usr/share/pemtic/schemas/ holds the JSON schemas of its records.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$outdir"
deb=$outdir/pemtic_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
