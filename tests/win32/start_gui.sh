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

title='^voridNGwordGUI \(2022/01/29\)$'
timeout 60 xdotool search --sync --name "$title" >/dev/null || { echo "no window titled with the dialog's caption" >&2; exit 1; }
sleep 1  # Wine may replace its first X window while mapping; let it settle and paint
win=$(xdotool search --name "$title" | tail -1)
xdotool windowactivate --sync "$win"
mkdir -p "$(dirname "$shot")"
# The window with the frame the window manager drew around it.
import -frame -window "$win" "$shot"
echo "screenshot: $shot"

# A real key press (XTEST) to the focused window.
xdotool key --clearmodifiers Escape
for _ in $(seq 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
if kill -0 $pid 2>/dev/null; then
  echo "Esc did not close the program" >&2
  exit 1
fi
wait $pid
