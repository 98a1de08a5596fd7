#!/usr/bin/env bash
# Starts the built exe under Wine, waits for its window, keeps a screenshot
# of it, and closes it with a real Esc key press.
# Usage: start_gui.sh <exe> <screenshot.png>
set -euo pipefail
exe=$1
shot=$2
if [ -z "${DISPLAY:-}" ]; then
  echo "needs a display with a window manager (scripts/test-windows provides one)" >&2
  exit 1
fi
wine "$exe" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

win=$(timeout 60 xdotool search --sync --name '^voridNGwordGUI \(2022/01/29\)$' | head -1)
[ -n "$win" ] || { echo "no window titled with the dialog's caption" >&2; exit 1; }
xdotool windowactivate --sync "$win"
sleep 1  # let every control paint
mkdir -p "$(dirname "$shot")"
# The window with the frame the window manager drew around it.
import -frame -window "$win" "$shot"
echo "screenshot: $shot"

xdotool key --window "$win" --clearmodifiers Escape
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
if kill -0 $pid 2>/dev/null; then
  echo "Esc did not close the program" >&2
  exit 1
fi
wait $pid
