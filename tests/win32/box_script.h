// Answers, from a helper thread, the boxes the program's UI thread opens
// (message boxes, file dialogs, the overwrite prompt): one action per
// expected box, in the order they appear. A step that opens the boxes
// through a posted message polls finished() on later turns of the modal
// loop; a step that opens one itself (a call that runs the box's own loop)
// calls Wait() once the call has returned.
#pragma once

#include "ui/win32/windows_headers.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vng_test {

struct Box {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;      // message box: its message (static 0xFFFF)
  std::wstring filter;    // file dialog: the selected file-type entry
  std::wstring fileName;  // file dialog: the name box as it opened
};

class BoxScript {
 public:
  using Action = std::function<void(const Box&)>;

  // Watches the calling thread (the UI thread) for visible dialog-class
  // windows other than `owner`.
  BoxScript(HWND owner, std::vector<Action> actions);
  ~BoxScript();
  BoxScript(const BoxScript&) = delete;
  BoxScript& operator=(const BoxScript&) = delete;

  // Every action ran and every box it answered is gone, or a box did not
  // come in time.
  bool finished() const { return finished_.load(); }
  // The boxes seen, in order; read once finished.
  std::vector<Box> seen() const;
  // Waits for the helper to finish and returns the boxes seen.
  std::vector<Box> Wait();

  static void Press(HWND box, int id);
  static Action Ok();
  static Action Cancel();
  static Action Yes();
  // File dialog: types `path` into the name box and presses Open / Save.
  static Action Choose(const std::filesystem::path& path);
  // Overwrite prompt: No, then Cancel in the save dialog that asked.
  static Action NoThenCancel();

 private:
  void Watch();
  HWND owner_;
  DWORD uiThread_;
  std::vector<Action> actions_;
  mutable std::mutex mutex_;
  std::vector<Box> seen_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The name box of a file dialog: a combo box in the explorer style, an
// edit in the older one.
HWND FileNameBox(HWND box);

// Visible dialog-class windows of the calling thread other than `owner`:
// a box still up where none is expected. Each is recorded and closed.
std::vector<Box> CloseStrayBoxes(HWND owner);

// The program's texts are UTF-8; the boxes hold UTF-16.
std::wstring Widen(std::u8string_view text);

}  // namespace vng_test
