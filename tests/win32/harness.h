// Drives a real dialog from inside its own modal loop, and answers the
// message boxes and file dialogs it opens from a helper thread.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog.h"
#include "ui/win32/win32_window.h"

namespace vng_test {

// Runs the dialog modally (ui::RunModal); each step runs on a later turn of
// the modal loop, so messages a step posts are handled before the next
// step. If the dialog is still open after the last step it is ended with
// kLeftOpen.
inline constexpr int kLeftOpen = -100;
int RunSteps(ui::Dialog& dialog, std::vector<std::function<void()>> steps);
// Called from a step: run this step again on the next turn (a step that
// waits for something; about ten seconds at most).
void RunStepAgain();

// The HWND of the dialog's window while it runs.
HWND DialogHwnd(ui::Dialog& dialog);

std::wstring WindowText(HWND hwnd);
std::wstring ItemText(HWND dialog, int id);

// The module's file name without extension, as the caption should read.
std::wstring ModuleStem();

// A box (message box or file dialog) seen by the helper.
struct SeenBox {
  std::wstring caption;
  std::wstring text;      // message boxes: the message
  std::wstring filter;    // file dialogs: the selected file-type entry
  std::wstring fileName;  // file dialogs: the name box as the dialog opened
};

// Watches the UI thread for new dialog-class windows other than `owner` and
// answers each: `action` gets the box and presses its buttons (default:
// OK). Stops after `count` boxes or a timeout; Wait() joins and returns
// what was seen.
class BoxAnswerer {
 public:
  using Action = std::function<void(HWND box)>;
  BoxAnswerer(HWND owner, int count, Action action = PressOk);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  std::vector<SeenBox> Wait();

  static void PressOk(HWND box);
  static void PressCancel(HWND box);

 private:
  void Watch();
  HWND owner_;
  DWORD uiThread_;
  int count_;
  Action action_;
  std::vector<SeenBox> seen_;
  std::thread thread_;
};

}  // namespace vng_test
