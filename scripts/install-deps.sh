#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# That needs the superuser: run by a plain user, it installs through sudo;
# without sudo it names the packages to ask the administrator for.
set -euo pipefail

packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "== Installing the Debian packages the build needs and this machine lacks: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  # Installing needs the superuser: a plain user's run asks through sudo.
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: installing packages needs the superuser, and this user has no sudo." >&2
    echo "install-deps: run this as the superuser, or ask the machine's administrator to install them:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
