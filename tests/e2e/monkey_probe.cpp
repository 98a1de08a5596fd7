// Reads the running program's window from outside, for the monkey test:
// a console program under Wine that answers one request per line of
// standard input. Texts are given as hexadecimal UTF-8, so any character
// and any line break survive the pipe.
//
//   state      the main window's client area on the screen, its controls,
//              the focus, the scroll bar and every other dialog window of
//              its thread; ends with "end"
//   at X Y     the control under screen point X, Y ("at 0": none)
//   sync       waits until the program's thread answers ("sync ok"),
//              at most ten seconds ("sync hung")
//   quit
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const wchar_t kCaption[] = L"voridNGwordGUI (2022/01/29)";

std::string Hex(const std::wstring& text) {
  std::string utf8;
  if (!text.empty()) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    utf8.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : utf8) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

std::wstring Text(HWND hwnd) {
  if (!hwnd) return {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &got);
  text.resize(static_cast<std::size_t>(got));
  return text;
}

HWND Main() { return FindWindowW(nullptr, kCaption); }

struct Others {
  HWND main;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOther(HWND hwnd, LPARAM param) {
  auto* others = reinterpret_cast<Others*>(param);
  if (hwnd == others->main || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (lstrcmpW(cls, L"#32770") == 0) others->found.push_back(hwnd);
  return TRUE;
}

void State() {
  HWND main = Main();
  std::printf("main %d\n", main ? 1 : 0);
  if (main) {
    const DWORD thread = GetWindowThreadProcessId(main, nullptr);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    int focus = 0;
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus && GetParent(info.hwndFocus) == main) {
      focus = GetDlgCtrlID(info.hwndFocus);
    }
    std::printf("focus %d\n", focus);
    std::printf("active %d\n", info.hwndActive == main ? 1 : 0);
    RECT client = {};
    GetClientRect(main, &client);
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    const struct {
      const char* name;
      int id;
    } boxes[] = {{"path", 1001}, {"pw", 1002}, {"ng", 1004}, {"current", 1005}, {"total", 1006}, {"deleted", 1011}};
    for (const auto& b : boxes) std::printf("%s %s\n", b.name, Hex(Text(GetDlgItem(main, b.id))).c_str());
    HWND bar = GetDlgItem(main, 1003);
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(bar, SB_CTL, &scroll);
    std::printf("thumb %d %d %d\n", scroll.nPos, scroll.nMin, scroll.nMax);
    Others others{main, {}};
    EnumThreadWindows(thread, CollectOther, reinterpret_cast<LPARAM>(&others));
    for (HWND box : others.found) {
      HWND message = GetDlgItem(box, 0xFFFF);
      std::printf("box %s %s %s\n", message ? "message" : "dialog", Hex(Text(box)).c_str(),
                  Hex(Text(message)).c_str());
    }
  }
  std::printf("end\n");
}

void At(int x, int y) {
  HWND main = Main();
  int id = 0;
  POINT p = {x, y};
  HWND w = WindowFromPoint(p);
  if (main && w && GetParent(w) == main) id = GetDlgCtrlID(w);
  if (main && w == main) id = -1;
  std::printf("at %d\n", id);
}

void Sync() {
  HWND main = Main();
  bool ok = true;
  if (main) {
    // Input queued for the program is handled first, then a sent message.
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
      WaitForInputIdle(process, 10000);
      CloseHandle(process);
    }
    DWORD_PTR result = 0;
    ok = SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
  }
  std::printf("sync %s\n", ok ? "ok" : "hung");
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "state") {
      State();
    } else if (line.rfind("at ", 0) == 0) {
      int x = 0;
      int y = 0;
      std::sscanf(line.c_str() + 3, "%d %d", &x, &y);
      At(x, y);
    } else if (line == "sync") {
      Sync();
    } else if (line == "quit") {
      break;
    } else {
      std::printf("unknown\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
