// What the window layer needs from the platform under it. The program's
// entry point (ui/win32) and each test executable's main make one and
// install it with a PlatformScope for as long as they run; the rest of the
// code calls RunModal, LoadAppIcon and AppName below.
#pragma once

#include <string>

#include "ui/window.h"

namespace ui {

class Dialog;

class Platform {
 public:
  virtual ~Platform() = default;

  // Runs the dialog modally: creates its window from the dialog's template,
  // attaches it, runs until EndDialog, detaches it; returns the result.
  virtual int RunModal(Dialog& dialog) = 0;
  // The icon group with this id from the program's own resources.
  virtual IconHandle LoadAppIcon(int resourceId) = 0;
  // The executable's file name without extension (message box caption).
  virtual std::u8string AppName() = 0;
};

// Installs `platform` until the scope ends; the one it replaced comes back.
class PlatformScope {
 public:
  explicit PlatformScope(Platform& platform);
  ~PlatformScope();
  PlatformScope(const PlatformScope&) = delete;
  PlatformScope& operator=(const PlatformScope&) = delete;

 private:
  Platform* previous_;
};

// The installed platform. Without one the process ends with a message: a
// main that forgot its PlatformScope, not a condition to recover from.
Platform& CurrentPlatform();

inline int RunModal(Dialog& dialog) { return CurrentPlatform().RunModal(dialog); }
inline IconHandle LoadAppIcon(int resourceId) { return CurrentPlatform().LoadAppIcon(resourceId); }
inline std::u8string AppName() { return CurrentPlatform().AppName(); }

}  // namespace ui
