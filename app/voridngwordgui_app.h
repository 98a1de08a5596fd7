// The application object: runs the main dialog once and lets the process end.
#pragma once

#include "ui/app.h"

class CVoridNGwordGUIApp : public ui::App {
 public:
  CVoridNGwordGUIApp() = default;

  // Runs the dialog modally, then returns false: there is no message loop
  // of the application's own.
  bool InitInstance() override;
};
