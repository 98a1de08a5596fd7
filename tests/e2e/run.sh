#!/usr/bin/env bash
# The whole typical use, driven from outside the program with real X keys
# and clicks only: load a password file through the open dialog (F1), type
# NG words, run two deletion passes (F5), save NEW-PW, HAZURE and NGLOG
# under new names through the save dialogs, close with Esc, and compare the
# three files with the expected bytes. Screenshots of the screen before
# and after the passes are kept, and window.png, the window alone after the
# passes (scripts/screenshot copies it to docs/ for the README).
#
# Usage: run.sh <voridNGwordGUI.exe> <data dir> <work dir> <artifact dir>
# Needs an X display with a window manager; without a display it starts
# its own (Xvfb and openbox).
set -euo pipefail

exe=$1
data=$2
work=$3
artifacts=$4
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
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "e2e: $*" >&2
  [ -n "${artifacts:-}" ] && import -window root "$artifacts/e2e-failure.png" 2>/dev/null || true
  exit 1
}

# A window manager gives the dialogs the keyboard focus and makes the
# active window known.
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

# Waits (at most $1 seconds) until "$2 ..." succeeds.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
active() { xdotool getactivewindow 2>/dev/null || true; }
active_is() { [ "$(active)" = "$1" ]; }
active_is_not() { local a; a=$(active); [ -n "$a" ] && [ "$a" != "$1" ]; }
active_named() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null || true)" = "$1" ]; }

# The screen is drawn once two captures in a row are the same and differ
# from $1 (a capture taken before the input that changes it).
capture() { import -window root "rgb:$1" 2>/dev/null; }
settled() {
  capture "$work/shot-a.rgb"
  sleep 0.2
  capture "$work/shot-b.rgb"
  cmp -s "$work/shot-a.rgb" "$work/shot-b.rgb" && ! cmp -s "$work/shot-b.rgb" "$1"
}
keep_shot() { import -window root "$artifacts/$1"; echo "screenshot: $artifacts/$1"; }

# Z:\ names the root of the Unix file system under Wine.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work"
mkdir -p "$work" "$artifacts"
rm -f "$artifacts/e2e-failure.png"
work=$(cd "$work" && pwd)
# The list is loaded from a short path of the Wine prefix's own drive, so
# the path box shows a path as a user's would look.
lists="$WINEPREFIX/drive_c/lists"
mkdir -p "$lists"
cp "$data/passwords.txt" "$lists/passwords.txt"

caption='voridNGwordGUI (2022/01/29)'
boxcaption=$(basename "$exe" .exe)

wine "$exe" >/dev/null 2>&1 &
app=$!
win=$(timeout 90 xdotool search --sync --name "^voridNGwordGUI \\(2022/01/29\\)\$" | head -1) ||
  fail "no window titled '$caption'"
[ -n "$win" ] || fail "no window titled '$caption'"
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
wait_for 30 active_is "$win" || fail "the main window never became active"

# Points of the window in dialog units of the template (176 x 183), as
# the window manager reports its client size.
eval "$(xdotool getwindowgeometry --shell "$win")"
client_w=$WIDTH
client_h=$HEIGHT
click_dlu() {
  local x=$(($1 * client_w / 176)) y=$(($2 * client_h / 183))
  xdotool mousemove --window "$win" "$x" "$y" click 1
}

# Answers the box that a key or click opened: waits for a window other than
# the main one, types into it, presses Return, waits for the main window.
through_file_dialog() {
  wait_for 30 active_is_not "$win" || fail "$1: no file dialog"
  # Typed once the dialog has drawn its folder list and holds still.
  wait_for 30 settled "$work/before-dialog.rgb" || fail "$1: the file dialog did not settle"
  case $2 in
    /*) xdotool type --delay 20 "$(winpath "$2")" ;;
    *) xdotool type --delay 20 "$2" ;;
  esac
  xdotool key Return
}
confirm_saved() {
  wait_for 30 active_named "$boxcaption" || fail "$1: no message box"
  xdotool key Return
  wait_for 30 active_is "$win" || fail "$1: the main window did not come back"
}

# --- Load(F1) through the open dialog ---------------------------------------
capture "$work/before-dialog.rgb"
xdotool key F1
through_file_dialog "Load" 'C:\lists\passwords.txt'
wait_for 30 active_is "$win" || fail "Load: the main window did not come back"
wait_for 20 settled "$work/before-dialog.rgb" || fail "Load: the window did not settle"
keep_shot e2e-loaded.png

# --- NG words typed into the NG WORD box, then F5 -----------------------------
click_dlu 140 70
xdotool type --delay 20 '0,AB'
xdotool key Return
xdotool type --delay 20 '?rr'
capture "$work/before-pass.rgb"
xdotool key F5
wait_for 20 settled "$work/before-pass.rgb" || fail "first pass: the window did not change"
keep_shot e2e-first-pass.png

# More words below the first ones; the second pass adds the whole text to
# the log again.
xdotool key ctrl+End Return
xdotool type --delay 20 'B,nnn'
xdotool key Return
xdotool type --delay 20 'KLM'
capture "$work/before-pass.rgb"
xdotool key F5
wait_for 20 settled "$work/before-pass.rgb" || fail "second pass: the window did not change"
keep_shot e2e-after-pass.png
import -frame -window "$win" "$artifacts/window.png"
echo "screenshot: $artifacts/window.png"

# Page Down shows rows 10-19, the masked ones among them.
capture "$work/before-page.rgb"
xdotool key Next
wait_for 20 settled "$work/before-page.rgb" || fail "Page Down: the view did not move"
keep_shot e2e-page-down.png

# --- The three saves, each to a new file ---------------------------------------
save() {  # name, button x, button y (dialog units), file
  capture "$work/before-dialog.rgb"
  click_dlu "$2" "$3"
  through_file_dialog "$1" "$4"
  confirm_saved "$1"
}
save "SAVE NEW-PW" 137 148 "$work/new-pw.txt"
save "SAVE HAZURE" 123 167 "$work/hazure.txt"
save "SAVE NGLOG" 152 167 "$work/nglog.txt"

# --- Esc ends the program ------------------------------------------------------------
xdotool key Escape
wait_for 30 eval '! kill -0 $app 2>/dev/null' || fail "Esc did not close the program"
wait "$app" || true
app=

status=0
for f in new-pw:new_pw hazure:hazure nglog:nglog; do
  got="$work/${f%%:*}.txt"
  want="$data/expected_${f##*:}.txt"
  if ! cmp "$want" "$got"; then
    echo "--- expected $want"; od -c "$want" | head -20
    echo "--- got $got"; od -c "$got" 2>/dev/null | head -20
    status=1
  fi
done
[ $status -eq 0 ] && echo "e2e: the three saved files hold the expected bytes"
exit $status
