// Entry point of the GUI program: the one static application object has been
// constructed; with the Win32 platform installed its instance initialisation
// runs the dialog, then the process ends.
#include "ui/app.h"
#include "ui/win32/win32_platform.h"
#include "ui/win32/windows_headers.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ui::win32::Win32Platform platform;
  ui::PlatformScope installed(platform);
  ui::App* app = ui::App::current();
  if (!app) return 1;
  app->InitInstance();
  return 0;
}
