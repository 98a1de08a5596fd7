// The calls ui/app.h leaves to the platform.
#include <filesystem>
#include <vector>

#include "ui/app.h"
#include "ui/win32/text_codec.h"
#include "ui/win32/windows_headers.h"

namespace ui {

IconHandle LoadAppIcon(int resourceId) {
  return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId));
}

std::u8string AppName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A count equal to the buffer size means the path was cut, so the buffer doubles and the call
    // repeats: 260, 520, 1040 characters. A failed call has already returned an empty name.
    if (n < buffer.size()) break;
    buffer.resize(buffer.size() * 2);
  }
  return win32::WideToUtf8(std::filesystem::path(buffer.data()).stem().wstring());
}

}  // namespace ui
