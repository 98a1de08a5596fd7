// main of the native test executables that run dialogs: GoogleTest with the
// window double's platform installed.
#include <gtest/gtest.h>

#include "tests/double/window_double.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vng_test::DoublePlatform platform;
  ui::PlatformScope installed(platform);
  return RUN_ALL_TESTS();
}
