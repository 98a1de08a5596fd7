/*
 * Runs test steps inside a dialog's own modal loop by means of a thread timer. RunSteps puts a
 * StepRun on its stack, points g_run at it, arms the timer and enters ui::RunModal; OnStepTimer
 * then runs one step per tick and arms the next timer after it. When the steps run out it ends the
 * dialog with kLeftOpen. The other functions read window texts and make keyboard, mouse and drop
 * input for the steps.
 */
#include "harness.h"

#include "ui/platform.h"

#include <algorithm>
#include <utility>

#include <shlobj.h>  // DROPFILES

namespace vng_test {
namespace {

struct StepRun {
  ui::Dialog* dialog = nullptr;
  std::vector<std::function<void()>> steps;
  std::size_t next = 0;
  UINT_PTR timer = 0;
  bool again = false;
  int repeats = 0;
};
StepRun* g_run = nullptr;

void CALLBACK OnStepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // Each timer serves one tick. With none armed while a step runs, a step that opens a box with
  // its own message loop is not entered again from there.
  KillTimer(nullptr, id);
  if (!g_run || id != g_run->timer) return;  // left over from an earlier run
  StepRun& run = *g_run;
  run.timer = 0;
  if (!run.dialog->hasWindow()) return;
  if (run.next < run.steps.size()) {
    // next already points past the step while it runs, so repeating it means taking next back by
    // one; at the thousandth request it stays advanced and the run moves on.
    run.steps[run.next++]();
    // A waiting step runs again, for about ten seconds at most.
    if (run.again && ++run.repeats < 1000) --run.next;
    if (!run.again) run.repeats = 0;
    run.again = false;
  }
  if (!run.dialog->hasWindow()) return;
  auto& window = static_cast<ui::win32::Win32Window&>(run.dialog->window());
  if (window.ended()) return;
  if (run.next < run.steps.size()) {
    run.timer = SetTimer(nullptr, 0, 10, OnStepTimer);
  } else {
    // Same tick as the last step, so a test whose last step posts messages adds an empty one to
    // have them handled.
    window.EndDialog(kLeftOpen);
  }
}

}  // namespace

int RunSteps(ui::Dialog& dialog, std::vector<std::function<void()>> steps) {
  StepRun run;
  run.dialog = &dialog;
  run.steps = std::move(steps);
  g_run = &run;
  run.timer = SetTimer(nullptr, 0, 10, OnStepTimer);
  const int result = ui::RunModal(dialog);
  // The dialog may have closed with a step still due.
  if (run.timer) KillTimer(nullptr, run.timer);
  g_run = nullptr;
  return result;
}

void RunStepAgain() {
  if (g_run) g_run->again = true;
}

HWND DialogHwnd(ui::Dialog& dialog) {
  return static_cast<ui::win32::Win32Window&>(dialog.window()).hwnd();
}

std::wstring WindowText(HWND hwnd) {
  wchar_t buffer[4096] = {};
  GetWindowTextW(hwnd, buffer, 4096);
  return buffer;
}

std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::wstring ModuleStem() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(buffer).stem().wstring();
}

void PostKey(HWND target, WPARAM key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

HGLOBAL MakeDrop(const std::vector<std::filesystem::path>& files) {
  // Starts at one for the final NUL: names of 3 and 5 characters need 1 + 4 + 6 = 11. GHND zeroes
  // the block, so the copy loop writes no NULs itself.
  std::size_t chars = 1;
  for (const auto& f : files) chars += f.wstring().size() + 1;
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(drop + 1);
  for (const auto& f : files) {
    const std::wstring name = f.wstring();
    std::copy(name.begin(), name.end(), p);
    p += name.size() + 1;
  }
  GlobalUnlock(mem);
  return mem;
}

void SendMouse(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

std::thread DragThumbPastEnd(HWND scrollBar, std::atomic<bool>* released) {
  SCROLLBARINFO info = {};
  info.cbSize = sizeof info;
  GetScrollBarInfo(scrollBar, OBJID_CLIENT, &info);
  const int x = (info.rcScrollBar.left + info.rcScrollBar.right) / 2;
  const int thumb = info.rcScrollBar.top + (info.xyThumbTop + info.xyThumbBottom) / 2;
  const int past = info.rcScrollBar.bottom + 40;
  return std::thread([=] {
    SetCursorPos(x, thumb);
    Sleep(100);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    // Ends on the last 20-pixel step not beyond past: from 110 with past at 255 the final y is
    // 250.
    for (int y = thumb; y <= past; y += 20) {
      Sleep(30);
      SetCursorPos(x, y);
      SendMouse(MOUSEEVENTF_MOVE);
    }
    Sleep(100);
    SendMouse(MOUSEEVENTF_LEFTUP);
    if (released) {
      Sleep(100);
      *released = true;
    }
  });
}

}  // namespace vng_test
