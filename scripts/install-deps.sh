#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
# Safe to run again: it installs only what is missing. Run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  zlib1g-dev libssl-dev openssl libcurl4-openssl-dev ca-certificates
  gsoap libgsoap-dev
  libnspr4-dev libexpat1-dev libminizip-dev libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev
  python3 unzip zip
  libxml2-utils clang libclang-rt-14-dev clang-format
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
