// main of the Wine suites: GoogleTest with the Win32 platform installed.
#include <gtest/gtest.h>

#include "ui/win32/win32_platform.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ui::win32::Win32Platform platform;
  ui::PlatformScope installed(platform);
  return RUN_ALL_TESTS();
}
