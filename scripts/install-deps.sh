#!/usr/bin/env bash
# Installs the Debian packages that building needs, only those missing; with "package" also what
# making the .deb needs, with "test" also what every test tier needs (the package tier included).
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libspdlog-dev libbrotli-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libayatana-appindicator3-1
)
package_packages=(dpkg-dev file)
# polkitd and pkexec are run by the package tier inside the systemd it boots in its own
# namespaces, never on the machine; rpm builds the .rpm there.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  dbus-daemon dbus-bin systemd procps util-linux locales
  xvfb xauth openbox webkit2gtk-driver chromium htop libxtst-dev
  lintian desktop-file-utils appstream rpm polkitd pkexec
)

wanted=("${build_packages[@]}")
case "${1:-}" in
  package) wanted+=("${package_packages[@]}") ;;
  test) wanted+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac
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
