// Cutting the NG WORD text into NG-word lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vng {

struct NgWordLine {
  std::string text;          // CR before its LF dropped
  std::uint32_t lineNumber;  // 1-based, counting every line, empty ones too
};

// Lines end at LF; a CR right before the LF is dropped; empty lines (and a
// line that is only CR) are skipped; the last line without LF keeps its CR.
std::vector<NgWordLine> ParseNgWords(std::string_view text);

// Line number of the first stored line longer than kMaxNgWordBytes, 0 if none.
std::uint32_t FirstTooLongLine(const std::vector<NgWordLine>& lines);

// Bytes as they are, but a tab as \t and other control bytes as \xNN, so a
// word or an entry stays one field of one line (the batch command's table
// and messages, the window's preview). Bytes from 0x80 up are left alone:
// they are double-byte text in the system code page.
std::string EscapeField(std::string_view bytes);

}  // namespace vng
