#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root), or prints the apt-get
# line to run (as another user) when some are missing.
set -euo pipefail

BRINDLE_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libmount-dev libblkid-dev ntfs-3g ntfs-3g-dev
  libdeflate-dev libisal-dev libzstd-dev zlib1g-dev libsqlite3-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev shared-mime-info adwaita-icon-theme
  fonts-dejavu-core xvfb xauth dbus-daemon desktop-file-utils appstream
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  attr util-linux btrfs-progs xfsprogs e2fsprogs
)

missing=()
for package in "${BRINDLE_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
