#!/usr/bin/env bash
# Runs the monkey test (monkey.py) on the built program under Wine.
# Usage: monkey.sh <voridNGwordGUI.exe> <monkey_probe.exe> <voridngword.exe> <work dir> <artifact dir>
# VNG_MONKEY_SEED and VNG_MONKEY_SECONDS choose the stream and how long it runs.
# Needs an X display with a window manager; without a display it starts
# its own (Xvfb and openbox).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" "$@"
fi
if [ -z "${WINEPREFIX:-}" ]; then
  # shellcheck source=../../scripts/lib.sh
  . "$here/../../scripts/lib.sh"
  vng_setup_wine
fi
export WINEDEBUG=${WINEDEBUG:--all}
export LC_ALL=${LC_ALL:-ja_JP.UTF-8}
wm=
cleanup() { [ -n "$wm" ] && kill "$wm" 2>/dev/null || true; }
trap cleanup EXIT
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
rm -rf "$4"
mkdir -p "$4" "$5"
status=0
rm -f "$5/monkey-found.png"
/usr/bin/python3 "$here/monkey.py" "$1" "$2" "$3" "$4" --shot "$5/monkey-found.png" || status=$?
exit $status
