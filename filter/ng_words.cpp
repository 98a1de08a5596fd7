/*
 * Cuts the text at each LF into the lines that become words, finds the first one too long to
 * compile, and escapes control bytes for output.
 */
#include "filter/ng_words.h"

#include "filter/ng_word.h"

namespace vng {

std::vector<NgWordLine> ParseNgWords(std::string_view text) {
  std::vector<NgWordLine> lines;
  std::uint32_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      // The last line keeps a CR at its end: it is part of the word.
      lines.push_back({std::string(text), number});
      break;
    }
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back({std::string(line), number});
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::uint32_t FirstTooLongLine(const std::vector<NgWordLine>& lines) {
  for (const NgWordLine& line : lines) {
    if (line.text.size() > kMaxNgWordBytes) return line.lineNumber;
  }
  return 0;
}

std::string EscapeField(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size());
  for (const char c : bytes) {
    // Unsigned, since a plain char may be negative from 0x80 up and would then pass as a control
    // byte below 0x20.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      s += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      s += "\\x";
      s += kHex[b >> 4];
      s += kHex[b & 15];
    } else {
      s += c;
    }
  }
  return s;
}

}  // namespace vng
