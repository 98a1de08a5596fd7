// The Win32 platform: the modal loop of modal_loop.cpp, and icons and the
// executable's name from the running module. wWinMain installs one for the
// program; the Wine suites' main installs one for the tests.
#pragma once

#include "ui/platform.h"

namespace ui::win32 {

class Win32Platform final : public Platform {
 public:
  int RunModal(Dialog& dialog) override;
  IconHandle LoadAppIcon(int resourceId) override;
  std::u8string AppName() override;
};

}  // namespace ui::win32
