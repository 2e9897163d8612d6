#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs; only those missing.
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libspdlog-dev libbrotli-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libayatana-appindicator3-1
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  dbus-daemon dbus-bin systemd procps util-linux locales
  xvfb xauth webkit2gtk-driver chromium htop libxtst-dev
)

wanted=("${build_packages[@]}")
[[ "${1:-}" == "test" ]] && wanted+=("${test_packages[@]}")
command -v node >/dev/null && command -v npm >/dev/null || wanted+=(nodejs npm)

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

sudo=""
[[ "$(id -u)" -eq 0 ]] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
