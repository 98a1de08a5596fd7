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

# Every wait is for the condition the next step needs, bounded generously:
# on a busy machine (CI shares it with builds) a step that takes a fraction
# of a second on a quiet one can take tens of seconds.
limit=120

# Waits (at most $limit seconds) until "$@" succeeds.
wait_for() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
active() { xdotool getactivewindow 2>/dev/null || true; }
# Keys typed now reach window $1: the window manager made it the active
# window and the X keyboard focus is on it (two steps, apart under load).
has_keys() {
  [ "$(active)" = "$1" ] && [ "$(xdotool getwindowfocus -f 2>/dev/null || true)" = "$1" ]
}
# Gives $1 the keys, asking the window manager again while it has not: a
# request made before the manager has taken a new window in is dropped,
# and a new window of Wine's does not always take the focus by itself.
take_keys() {
  has_keys "$1" && return 0
  xdotool windowactivate "$1" >/dev/null 2>&1 || true
  sleep 0.2
  has_keys "$1"
}
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# Sets $dialog to a shown window of the program other than the main one.
dialog_shown() {
  dialog=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$win" | head -1 || true)
  [ -n "$dialog" ]
}
# Sets $box to the shown message box (captioned with the program's name).
box_shown() {
  box=$(xdotool search --onlyvisible --name "^$boxcaption\$" 2>/dev/null | head -1 || true)
  [ -n "$box" ]
}

# The screen is drawn once two captures in a row are the same and differ
# from $1 (a capture taken before the input that changes it).
capture() { import -window root "rgb:$1" 2>/dev/null; }
settled() {
  capture "$work/shot-a.rgb"
  sleep 0.2
  capture "$work/shot-b.rgb"
  cmp -s "$work/shot-a.rgb" "$work/shot-b.rgb" && ! cmp -s "$work/shot-b.rgb" "$1"
}
# A caret blinks in window $1: in captures over a second and a half, the
# pixels that change form one thin upright strip. (An edit with the focus
# is all that blinks; a window still drawing changes more than a strip.)
caret_blinks() {
  local i strip
  import -window "$1" "$work/blink-a.png" 2>/dev/null || return 1
  for i in $(seq 8); do
    sleep 0.15
    import -window "$1" "$work/blink-b.png" 2>/dev/null || return 1
    strip=$(convert "$work/blink-a.png" "$work/blink-b.png" -compose difference -composite \
      -colorspace gray -threshold 10% -format '%@' info: 2>/dev/null) || return 1
    case $strip in
      0x0+*) ;;
      [1-3]x*) local h=${strip#*x}; h=${h%%+*}; [ "$h" -ge 6 ] && [ "$h" -le 60 ] && return 0; return 1 ;;
      *) return 1 ;;
    esac
  done
  return 1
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
win=$(timeout $limit xdotool search --sync --onlyvisible --name "^voridNGwordGUI \\(2022/01/29\\)\$" | head -1) ||
  fail "no window titled '$caption'"
[ -n "$win" ] || fail "no window titled '$caption'"
wait_for take_keys "$win" || fail "the main window never had the keys"

# Points of the window in dialog units of the template (176 x 183), as
# the window manager reports its client size.
eval "$(xdotool getwindowgeometry --shell "$win")"
client_w=$WIDTH
client_h=$HEIGHT
click_dlu() {
  local x=$(($1 * client_w / 176)) y=$(($2 * client_h / 183))
  xdotool mousemove --window "$win" "$x" "$y" click 1
}
# The NG WORD box (110,31 - 170,124) has the focus once its caret shows:
# black, where the empty box is white and its border grey. Keys typed
# before the click on it is handled reach the control that had the focus.
ng_box_has_caret() {
  local x=$((110 * client_w / 176)) y=$((31 * client_h / 183))
  local w=$((40 * client_w / 176)) h=$((88 * client_h / 183)) darkest
  darkest=$(import -window "$win" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray \
    -format '%[fx:minima]' info: 2>/dev/null) || return 1
  awk -v v="$darkest" 'BEGIN { exit !(v < 0.2) }'
}

# Answers the file dialog that a key or click opened: waits until it has
# the keys and holds still, types the name, presses Return and waits until
# it has closed.
through_file_dialog() {
  wait_for dialog_shown || fail "$1: no file dialog"
  wait_for take_keys "$dialog" || fail "$1: the file dialog never had the keys"
  # Typed once the dialog has drawn its folder list and holds still.
  wait_for settled "$work/before-dialog.rgb" || fail "$1: the file dialog did not settle"
  # Its name box takes the keys once it has the focus; keys typed before
  # that reach the control that had it.
  wait_for caret_blinks "$dialog" || fail "$1: no caret in the file dialog"
  case $2 in
    /*) xdotool type --delay 20 "$(winpath "$2")" ;;
    *) xdotool type --delay 20 "$2" ;;
  esac
  xdotool key Return
  wait_for gone "$dialog" || fail "$1: the file dialog did not close"
}
back_to_main() { wait_for take_keys "$win" || fail "$1: the main window did not come back"; }
confirm_saved() {
  wait_for box_shown || fail "$1: no message box"
  wait_for take_keys "$box" || fail "$1: the message box never had the keys"
  xdotool key Return
  wait_for gone "$box" || fail "$1: the message box did not close"
  back_to_main "$1"
}

# --- Load(F1) through the open dialog ---------------------------------------
capture "$work/before-dialog.rgb"
xdotool key F1
through_file_dialog "Load" 'C:\lists\passwords.txt'
back_to_main "Load"
wait_for settled "$work/before-dialog.rgb" || fail "Load: the window did not settle"
keep_shot e2e-loaded.png

# --- NG words typed into the NG WORD box, then F5 -----------------------------
click_dlu 140 70
wait_for ng_box_has_caret || fail "NG WORD: the box never had the caret"
xdotool type --delay 20 '0,AB'
xdotool key Return
xdotool type --delay 20 '?rr'
capture "$work/before-pass.rgb"
xdotool key F5
wait_for settled "$work/before-pass.rgb" || fail "first pass: the window did not change"
keep_shot e2e-first-pass.png

# More words below the first ones; the second pass adds the whole text to
# the log again.
xdotool key ctrl+End Return
xdotool type --delay 20 'B,nnn'
xdotool key Return
xdotool type --delay 20 'KLM'
capture "$work/before-pass.rgb"
xdotool key F5
wait_for settled "$work/before-pass.rgb" || fail "second pass: the window did not change"
keep_shot e2e-after-pass.png
import -frame -window "$win" "$artifacts/window.png"
echo "screenshot: $artifacts/window.png"

# Page Down shows rows 10-19, the masked ones among them.
capture "$work/before-page.rgb"
xdotool key Next
wait_for settled "$work/before-page.rgb" || fail "Page Down: the view did not move"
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
wait_for eval '! kill -0 $app 2>/dev/null' || fail "Esc did not close the program"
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
