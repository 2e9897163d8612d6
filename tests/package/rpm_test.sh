#!/usr/bin/env bash
# The .rpm made from the same CPack configuration: its files are the .deb's, it owns no
# directory of the distribution's, and it creates the group after install. Skipped (77) where
# rpmbuild is missing, since scripts/package.sh then makes no .rpm.
# HALVERN_PACKAGES and HALVERN_APP_ID come from CTest.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v rpmbuild >/dev/null || ! command -v rpm >/dev/null; then
  echo "skipped: rpmbuild is not installed (Debian package \"rpm\"), so no .rpm was built"
  exit 77
fi
rpm=$(echo "$HALVERN_PACKAGES"/*.rpm)
[[ -f $rpm ]] || { echo "no .rpm in $HALVERN_PACKAGES"; exit 1; }

# shellcheck source=tests/package/checks.sh
source "$here/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s/APP_ID/$HALVERN_APP_ID/" "$here/expected-files.txt" >"$scratch/expected"
rpm -qlvp "$rpm" >"$scratch/listing"
awk '$1 !~ /^d/ { print $NF }' "$scratch/listing" | sort >"$scratch/files"
awk '$1 ~ /^d/ { print $NF }' "$scratch/listing" >"$scratch/directories"

check "it holds exactly the expected files" diff -u "$scratch/expected" "$scratch/files"
check "the only directory it owns is its documentation's" \
  diff -u <(echo /usr/share/doc/service-halvern) "$scratch/directories"
check "name and version" test "$(rpm -qp --qf '%{NAME} %{VERSION}' "$rpm")" = "service-halvern 0.1.0"
check "the Spanish one-line summary" \
  test "$(rpm -qp --qf '%{SUMMARY}' "$rpm")" = "Gestor visual de servicios de systemd y procesos para Linux"
check "requires the GTK and WebKitGTK libraries" \
  grep -qE '^libwebkit2gtk-4\.1\.so\.0' <(rpm -qp --requires "$rpm")
check "the post-install script creates the group" \
  grep -q 'groupadd --system service-halvern' <(rpm -qp --scripts "$rpm")

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
