/*
 * Keeps a pointer to the most recently constructed App for current().
 */
#include "ui/app.h"

namespace ui {
namespace {
App* g_current = nullptr;
}

App::App() { g_current = this; }
App::~App() {
  if (g_current == this) g_current = nullptr;
}
App* App::current() noexcept { return g_current; }

}  // namespace ui
