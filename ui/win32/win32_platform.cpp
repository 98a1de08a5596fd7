// Icons and the executable's name; the modal loop is in modal_loop.cpp.
#include "ui/win32/win32_platform.h"

#include <filesystem>
#include <vector>

#include "ui/win32/text_codec.h"
#include "ui/win32/windows_headers.h"

namespace ui::win32 {

IconHandle Win32Platform::LoadAppIcon(int resourceId) {
  // The null module name selects the running executable. Icons loaded this way are shared, so
  // callers must not destroy them.
  return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId));
}

std::u8string Win32Platform::AppName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  // stem() drops the folder and the last extension alone: view.beta.exe gives view.beta.
  return WideToUtf8(std::filesystem::path(buffer.data()).stem().wstring());
}

}  // namespace ui::win32
