// Entry point of the GUI program: the one static application object has been
// constructed; its instance initialisation runs the dialog, then the
// process ends.
#include "ui/app.h"
#include "ui/win32/windows_headers.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ui::App* app = ui::App::current();
  if (!app) return 1;
  app->InitInstance();
  return 0;
}
