#!/usr/bin/env bash
# Installs what the build and the tests need, when the machine lacks it (Debian; root or sudo).
set -euo pipefail
need=()
for pkg in g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev clang liblcms2-dev pkg-config; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need[@]}"
fi
