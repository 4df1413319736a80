#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Checks with dpkg
# first, so a second run costs nothing; uses sudo when not root. rsyslog is
# the real collector the syslog sink's tests deliver to (they start their own);
# python3-jsonschema validates the binary's JSON against docs/schemas and the
# SARIF logs of the MCP tests; cmark-gfm (GitHub's Markdown renderer) shows the
# Markdown summaries' escaping holds.
# dpkg-dev, lintian, man-db and systemd build and check the Debian package and
# the systemd example. chromium renders the HTML reports in a test, headless.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libcurl4-openssl-dev libssl-dev libre2-dev nlohmann-json3-dev libutf8proc-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev libtomlplusplus-dev libyaml-cpp-dev
  openssl ca-certificates nodejs npm cmark-gfm
  rsyslog rsyslog-gnutls
  python3 python3-jsonschema
  dpkg-dev lintian man-db systemd
  chromium
)
if [ "${PEMTIC_WITH_LINT:-0}" = 1 ]; then
  packages+=(clang-tidy-16)
fi
if [ "${PEMTIC_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
# npm may come from outside Debian (a Node.js install of its own); that is fine.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in nodejs|npm) ;; *) filtered+=("$p") ;; esac
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "bootstrap: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
