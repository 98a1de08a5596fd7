// Conversions between the three kinds of text the window layer meets: the
// controls' ANSI bytes (CP_ACP), the program's UTF-8 messages, and the wide
// text of the Win32 API.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::win32 {

std::wstring AnsiToWide(std::string_view text);
// Never a look-alike: a character the code page cannot hold exactly becomes
// '?', and inexactAt (when given) gets the byte offset of the first one.
std::string WideToAnsi(std::wstring_view text, std::optional<std::size_t>* inexactAt = nullptr);
std::wstring Utf8ToWide(std::u8string_view text);
std::u8string WideToUtf8(std::wstring_view text);

// Byte length of the first character of text in the ANSI code page: 2 for a
// lead byte and a byte that may follow it, else 1.
std::size_t AnsiCharLength(std::string_view text);

// How a read-only multi-line box shows an ANSI text: every bare LF becomes
// CR LF (so each row is a line on every Windows), and each byte boundary
// of the text knows its position in the wide text shown.
class DisplayText {
 public:
  DisplayText() = default;
  explicit DisplayText(std::string text);

  const std::string& text() const noexcept { return text_; }
  const std::wstring& shown() const noexcept { return shown_; }

  // Byte offset in text() of a position in shown(). A position inside the
  // wide form of one character (between the CR and LF of a line break)
  // goes back to that character's first byte; positions past the end give
  // text().size(). A double-byte character is never split.
  std::size_t ToByteOffset(std::size_t shownPos) const;
  // Position in shown() where the character holding byte offset starts
  // (shown().size() past the end).
  std::size_t ToShownPos(std::size_t byteOffset) const;

 private:
  std::string text_;
  std::wstring shown_;
  // charStarts_[k]: byte offset where character k starts; shownStarts_[k]:
  // its position in shown_. Both end with the totals.
  std::vector<std::size_t> charStarts_;
  std::vector<std::size_t> shownStarts_;
};

// Byte offset in an ANSI text of a position in its wide form (an editable
// box shows the text unchanged).
std::size_t WidePosToAnsiOffset(std::wstring_view wide, std::size_t widePos);
// The other way: the wide position of the character holding byte offset
// of the text's ANSI form (wide.size() past its end).
std::size_t AnsiOffsetToWidePos(std::wstring_view wide, std::size_t byteOffset);

}  // namespace ui::win32
