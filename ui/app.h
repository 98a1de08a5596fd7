// The application object and the few calls the platform layer provides.
#pragma once

#include <string>

#include "ui/window.h"

namespace ui {

class Dialog;

// Exactly one instance, constructed statically. The platform's entry point
// calls InitInstance() and ends the process when it returns false.
class App {
 public:
  App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  virtual ~App();

  static App* current() noexcept;

  virtual bool InitInstance() = 0;

  Dialog* mainWindow() const noexcept { return mainWindow_; }
  void setMainWindow(Dialog* dialog) noexcept { mainWindow_ = dialog; }

 private:
  Dialog* mainWindow_ = nullptr;
};

// Implemented by the platform layer (ui/win32, or the tests' double).
// Runs the dialog modally: creates its window from the dialog's template,
// attaches it, runs until EndDialog, detaches it; returns the result.
int RunModal(Dialog& dialog);
// The icon group with this id from the program's own resources.
IconHandle LoadAppIcon(int resourceId);
// The executable's file name without extension (message box caption).
std::u8string AppName();

}  // namespace ui
