/*
 * Keeps the current platform in one process-wide pointer that each scope swaps and later restores,
 * so nested scopes must end in reverse order of construction.
 */
#include "ui/platform.h"

#include <cstdio>
#include <cstdlib>

namespace ui {
namespace {
Platform* g_platform = nullptr;
}

PlatformScope::PlatformScope(Platform& platform) : previous_(g_platform) { g_platform = &platform; }
PlatformScope::~PlatformScope() { g_platform = previous_; }

Platform& CurrentPlatform() {
  if (!g_platform) {
    std::fputs("ui: no platform installed (the main must hold a ui::PlatformScope)\n", stderr);
    std::abort();
  }
  return *g_platform;
}

}  // namespace ui
