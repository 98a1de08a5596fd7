#include "harness.h"

#include "ui/app.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <utility>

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
  KillTimer(nullptr, id);
  if (!g_run || id != g_run->timer) return;  // left over from an earlier run
  StepRun& run = *g_run;
  run.timer = 0;
  if (!run.dialog->hasWindow()) return;
  if (run.next < run.steps.size()) {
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

BoxAnswerer::BoxAnswerer(HWND owner, int count, Action action)
    : owner_(owner), uiThread_(GetCurrentThreadId()), count_(count), action_(std::move(action)) {
  thread_ = std::thread([this] { Watch(); });
}

BoxAnswerer::~BoxAnswerer() {
  if (thread_.joinable()) thread_.join();
}

std::vector<SeenBox> BoxAnswerer::Wait() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void BoxAnswerer::PressOk(HWND box) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

void BoxAnswerer::PressCancel(HWND box) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDCANCEL)));
}

void BoxAnswerer::Watch() {
  struct Search {
    HWND owner;
    const std::set<HWND>* done;
    HWND found = nullptr;
  };
  std::set<HWND> done;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (static_cast<int>(seen_.size()) < count_ && std::chrono::steady_clock::now() < deadline) {
    Search search{owner_, &done};
    EnumThreadWindows(
        uiThread_,
        [](HWND hwnd, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          wchar_t cls[32] = {};
          GetClassNameW(hwnd, cls, 32);
          if (hwnd != s->owner && IsWindowVisible(hwnd) && lstrcmpW(cls, L"#32770") == 0 && !s->done->count(hwnd)) {
            s->found = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    HWND box = search.found;
    // Let the box finish its initialisation before reading it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SeenBox seen;
    seen.caption = WindowText(box);
    seen.text = ItemText(box, 0xFFFF);
    seen.filter = ItemText(box, 0x470);    // file-type combo box
    seen.fileName = ItemText(box, 0x47C);  // file name box
    seen_.push_back(seen);
    done.insert(box);
    action_(box);
    const auto closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsWindow(box) && std::chrono::steady_clock::now() < closeDeadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

}  // namespace vng_test
