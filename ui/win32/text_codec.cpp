#include "ui/win32/text_codec.h"

#include <utility>

#include "ui/win32/windows_headers.h"

namespace ui::win32 {
namespace {

std::wstring ToWide(UINT codePage, const char* data, std::size_t size) {
  if (size == 0) return {};
  const int n = MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) { return ToWide(CP_ACP, text.data(), text.size()); }

std::string WideToAnsi(std::wstring_view text) { return FromWide(CP_ACP, text); }

std::wstring Utf8ToWide(std::u8string_view text) {
  return ToWide(CP_UTF8, reinterpret_cast<const char*>(text.data()), text.size());
}

std::u8string WideToUtf8(std::wstring_view text) {
  const std::string bytes = FromWide(CP_UTF8, text);
  return std::u8string(bytes.begin(), bytes.end());
}

std::size_t AnsiCharLength(std::string_view text) {
  if (text.size() >= 2 && IsDBCSLeadByte(static_cast<BYTE>(text[0]))) return 2;
  return text.empty() ? 0 : 1;
}

DisplayText::DisplayText(std::string text) : text_(std::move(text)) {
  std::string_view rest(text_);
  std::size_t byte = 0;
  while (!rest.empty()) {
    charStarts_.push_back(byte);
    shownStarts_.push_back(shown_.size());
    const std::size_t len = AnsiCharLength(rest);
    const bool bareLf = rest[0] == '\n' && (byte == 0 || text_[byte - 1] != '\r');
    if (bareLf) {
      shown_ += L"\r\n";
    } else {
      // One character at a time, so every boundary is known exactly.
      shown_ += ToWide(CP_ACP, rest.data(), len);
    }
    byte += len;
    rest.remove_prefix(len);
  }
  charStarts_.push_back(byte);
  shownStarts_.push_back(shown_.size());
}

std::size_t DisplayText::ToByteOffset(std::size_t shownPos) const {
  if (charStarts_.empty()) return 0;
  // The last character whose shown form starts at or before shownPos.
  std::size_t lo = 0;
  std::size_t hi = shownStarts_.size() - 1;
  if (shownPos >= shownStarts_[hi]) return charStarts_[hi];
  while (lo + 1 < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (shownStarts_[mid] <= shownPos) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return charStarts_[lo];
}

std::size_t WidePosToAnsiOffset(std::wstring_view wide, std::size_t widePos) {
  if (widePos > wide.size()) widePos = wide.size();
  return FromWide(CP_ACP, wide.substr(0, widePos)).size();
}

}  // namespace ui::win32
