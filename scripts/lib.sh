# Shared by the project's scripts: install what is missing, set up Wine.
# shellcheck shell=bash

VNG_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vng_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages named, those not yet installed.
vng_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    vng_sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive vng_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

vng_need_native_tools() {
  vng_need_packages cmake make g++ googletest libgtest-dev libgmock-dev
  vng_need_python_tools
}

# The Python module and its cluster driver: Debian's own interpreter and
# packages (/usr/bin/python3), whatever python3 comes first on PATH.
VNG_PYTHON=/usr/bin/python3
vng_need_python_tools() {
  vng_need_packages python3 python3-dev pybind11-dev python3-dask python3-distributed
}

vng_need_windows_tools() {
  vng_need_packages cmake make googletest mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 \
    xvfb xauth locales fonts-vlgothic openbox xdotool xclip python3 python3-xlib imagemagick x11-utils
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
    vng_sudo sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | vng_sudo tee -a /etc/locale.gen >/dev/null
    vng_sudo locale-gen >/dev/null
  fi
}

# A Wine prefix of the project's own, with the template's font mapped to an
# installed Japanese monospace face, and no debugger started for a crash: a
# crashing test must fail at once, not wait on a debugger's window.
# VL Gothic draws every printable ASCII glyph (the underscore too, which
# other faces put below the line the 20-pixel boxes show) and half-width
# katakana inside the boxes.
VNG_WINE_SETTINGS="fonts: VL Gothic; no debugger"
vng_setup_wine() {
  export WINEPREFIX="${VNG_WINEPREFIX:-$VNG_ROOT/build/wineprefix}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LC_ALL=ja_JP.UTF-8
  # A prefix made with other settings gets these ones.
  if [ "$(cat "$WINEPREFIX/.vng-ready" 2>/dev/null)" != "$VNG_WINE_SETTINGS" ]; then
    mkdir -p "$WINEPREFIX"
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    local reg
    reg=$(mktemp --suffix=.reg)
    printf '%s\r\n' 'REGEDIT4' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"ＭＳ ゴシック"="VL Gothic"' \
      '"MS Gothic"="VL Gothic"' \
      '"ＭＳ Ｐゴシック"="VL PGothic"' \
      '"MS UI Gothic"="VL PGothic"' '' \
      '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' \
      '"Auto"="1"' \
      '"Debugger"=""' '' | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg.u16"
    wine regedit /S "$reg.u16" >/dev/null 2>&1 || true
    wineserver -w || true
    rm -f "$reg" "$reg.u16"
    echo "$VNG_WINE_SETTINGS" > "$WINEPREFIX/.vng-ready"
  fi
}

# Runs a command with a window manager on the current display: without one
# Wine's dialogs get no keyboard focus and xdotool cannot activate windows.
vng_with_wm() {
  local wm status=0
  openbox >/dev/null 2>&1 &
  wm=$!
  local i
  for i in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  "$@" || status=$?
  # Let every Wine process of the run finish before the display goes.
  wineserver -w 2>/dev/null || true
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  return $status
}
