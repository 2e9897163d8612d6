#!/usr/bin/env bash
# The packaged executable's window carries the class its desktop entry names (StartupWMClass),
# so desktops tie the running window to the menu entry and its icon. Runs on its own Xvfb with a
# private session bus (run-under-x.sh); systemd is unreachable there, which the window survives.
#
#   window_class_test.sh WM_CLASS_HELPER      (HALVERN_PACKAGES, HALVERN_APP_ID from CTest)
set -uo pipefail
helper=$1
deb=$(echo "$HALVERN_PACKAGES"/*.deb)
[[ -f $deb ]] || { echo "no .deb in $HALVERN_PACKAGES"; exit 1; }

scratch=$(mktemp -d)
app=
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$scratch/root"
wanted=$(sed -n 's/^StartupWMClass=//p' "$scratch/root/usr/share/applications/$HALVERN_APP_ID.desktop")
[[ -n $wanted ]] || { echo "FAILED: the desktop entry has no StartupWMClass"; exit 1; }

mkdir "$scratch/home"
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config "$scratch/root/usr/bin/service-halvern" \
  >"$scratch/app.log" 2>&1 &
app=$!
classes=
for _ in $(seq 100); do
  classes=$("$helper") && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $classes ]]; then
  echo "FAILED: no window titled Service Halvern appeared"
  cat "$scratch/app.log"
  exit 1
fi
echo "window class (name, class): $(tr '\n' ' ' <<<"$classes")"
# Desktops compare StartupWMClass with either part of WM_CLASS (and, on Wayland, the app id,
# which GTK takes from the same program name).
if grep -qxF -- "$wanted" <<<"$classes"; then
  echo "ok: StartupWMClass=$wanted matches the window"
else
  echo "FAILED: StartupWMClass=$wanted matches neither part of the window's WM_CLASS"
  exit 1
fi
