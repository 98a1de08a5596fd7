// The application object. The calls the platform provides are in ui/platform.h.
#pragma once

#include <string>

#include "ui/platform.h"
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

}  // namespace ui
