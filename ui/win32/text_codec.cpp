#include "ui/win32/text_codec.h"

#include <algorithm>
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
  // No best fit: É must not quietly become E.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// A piece is exact when its bytes read back as the same characters; that
// catches the default character and any mapping that is not one to one.
bool Exact(std::wstring_view piece, const std::string& bytes) { return ToWide(CP_ACP, bytes.data(), bytes.size()) == piece; }

// Characters of one code point: a surrogate pair stays whole.
std::size_t WideCharLength(std::wstring_view text, std::size_t at) {
  if (at + 1 < text.size() && IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1])) return 2;
  return 1;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) { return ToWide(CP_ACP, text.data(), text.size()); }

std::string WideToAnsi(std::wstring_view text, std::optional<std::size_t>* inexactAt) {
  if (!inexactAt) return FromWide(CP_ACP, text);
  *inexactAt = std::nullopt;
  // Pieces of a few thousand characters; only a piece that does not read
  // back is looked at character by character.
  constexpr std::size_t kPiece = 4096;
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t len = std::min(kPiece, text.size() - at);
    if (at + len < text.size() && IS_HIGH_SURROGATE(text[at + len - 1])) --len;
    const std::wstring_view piece = text.substr(at, len);
    std::string bytes = FromWide(CP_ACP, piece);
    if (!*inexactAt && !Exact(piece, bytes)) {
      std::size_t offset = out.size();
      for (std::size_t i = 0; i < piece.size();) {
        const std::size_t n = WideCharLength(piece, i);
        const std::wstring_view one = piece.substr(i, n);
        const std::string oneBytes = FromWide(CP_ACP, one);
        if (!Exact(one, oneBytes)) {
          *inexactAt = offset;
          break;
        }
        offset += oneBytes.size();
        i += n;
      }
    }
    out += bytes;
    at += len;
  }
  return out;
}

std::wstring Utf8ToWide(std::u8string_view text) {
  return ToWide(CP_UTF8, reinterpret_cast<const char*>(text.data()), text.size());
}

std::u8string WideToUtf8(std::wstring_view text) {
  const std::string bytes = FromWide(CP_UTF8, text);
  return std::u8string(bytes.begin(), bytes.end());
}

std::size_t AnsiCharLength(std::string_view text) {
  if (text.empty()) return 0;
  // A lead byte takes the next one only where the two make a character: a
  // row that ends in a stray lead byte keeps the line break after it.
  if (text.size() >= 2 && IsDBCSLeadByte(static_cast<BYTE>(text[0])) &&
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), 2, nullptr, 0) > 0) {
    return 2;
  }
  return 1;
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

std::size_t DisplayText::ToShownPos(std::size_t byteOffset) const {
  if (charStarts_.empty()) return 0;
  const auto it = std::upper_bound(charStarts_.begin(), charStarts_.end(), byteOffset);
  const std::size_t k = static_cast<std::size_t>(it - charStarts_.begin()) - 1;
  return shownStarts_[k];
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

std::size_t AnsiOffsetToWidePos(std::wstring_view wide, std::size_t byteOffset) {
  if (byteOffset >= FromWide(CP_ACP, wide).size()) return wide.size();
  // The longest prefix whose bytes end at or before the offset.
  std::size_t lo = 0;
  std::size_t hi = wide.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (FromWide(CP_ACP, wide.substr(0, mid)).size() <= byteOffset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  if (lo > 0 && lo < wide.size() && IS_LOW_SURROGATE(wide[lo]) && IS_HIGH_SURROGATE(wide[lo - 1])) --lo;
  return lo;
}

}  // namespace ui::win32
