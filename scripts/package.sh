#!/usr/bin/env bash
# Builds the .deb, and the .rpm where rpmbuild is installed, from a release build of the page and
# the executable:
#
#   scripts/package.sh [--skip-setup] [BUILD_DIR]
#
# BUILD_DIR defaults to build/package; the packages land in BUILD_DIR/packages. --skip-setup
# leaves out installing Debian packages and building the page (the test tier runs after both).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
skip_setup=
if [[ ${1:-} == --skip-setup ]]; then
  skip_setup=1
  shift
fi
build="${1:-$root/build/package}"

if [[ -z $skip_setup ]]; then
  "$root/scripts/install-deps.sh" package
  "$root/scripts/build-web.sh"
fi

# Debian's hardening flags (fortified functions, stack protector, full RELRO, PIE) on top of
# the release optimisation, which comes later on the command line and wins.
flags=()
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  flags=(
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
  )
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BUILD_TESTS=OFF "${flags[@]}"
cmake --build "$build"

generators="DEB"
if command -v rpmbuild >/dev/null; then
  generators="DEB;RPM"
else
  echo "Skipping the .rpm: rpmbuild is not installed (Debian package \"rpm\")"
fi
rm -rf "$build/packages"
(cd "$build" && cpack -G "$generators" -B "$build/packages")
ls -1 "$build"/packages/*.deb "$build"/packages/*.rpm 2>/dev/null
