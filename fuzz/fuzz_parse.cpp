// Cutting an NG WORD text into lines and a line into start column and
// pattern, on arbitrary bytes. The text sits in a heap block of exactly its
// size, so a read past its end is caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/ng_filter.h"
#include "filter/ng_word.h"
#include "filter/ng_words.h"
#include "fuzz_common.h"

using vng::fuzz::Require;

namespace {

struct Line {
  std::string text;
  std::uint32_t number;
};

// Lines end at LF; a CR right before that LF goes; empty lines are skipped;
// the last line, without LF, keeps everything.
std::vector<Line> ModelLines(std::string_view text) {
  std::vector<Line> lines;
  std::string cur;
  std::uint32_t number = 1;
  for (char c : text) {
    if (c != '\n') {
      cur.push_back(c);
      continue;
    }
    if (!cur.empty() && cur.back() == '\r') cur.pop_back();
    if (!cur.empty()) lines.push_back({cur, number});
    cur.clear();
    ++number;
  }
  if (!cur.empty()) lines.push_back({cur, number});
  return lines;
}

// Base-16 string-to-long with a 32-bit long.
std::int32_t ModelColumn(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && std::strchr(" \t\n\v\f\r", t[i]) && t[i] != '\0') ++i;
  int sign = 1;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) sign = t[i++] == '-' ? -1 : 1;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // "0x" is a prefix only when a digit follows; otherwise the 0 is the number.
  if (i + 2 < t.size() && t[i] == '0' && (t[i + 1] | 0x20) == 'x' && hex(t[i + 2]) >= 0) i += 2;
  std::int64_t v = 0;
  for (; i < t.size() && hex(t[i]) >= 0; ++i) {
    v = v * 16 + hex(t[i]);
    if (v > (std::int64_t{1} << 32)) v = std::int64_t{1} << 32;
  }
  v *= sign;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

void CheckWord(std::string_view line) {
  const vng::NgWord word = vng::ParseNgWord(line);
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) {
    Require(!word.startColumn && word.pattern == line, "a line without comma is not all pattern");
    return;
  }
  const std::int32_t column = ModelColumn(line.substr(0, comma));
  Require(vng::ParseStartColumn(line.substr(0, comma)) == column, "the start column is misread");
  Require(word.startColumn.value_or(-1) == column, "the word's start column is wrong");
  Require(word.pattern == line.substr(comma + 1), "the pattern is not the text after the first comma");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<char[]> exact(new char[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  const std::string_view text(exact.get(), size);

  const std::vector<vng::NgWordLine> lines = vng::ParseNgWords(text);
  const std::vector<Line> model = ModelLines(text);
  Require(lines.size() == model.size(), "a different number of NG-word lines");
  std::uint32_t tooLong = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Require(lines[i].text == model[i].text && lines[i].lineNumber == model[i].number,
            "an NG-word line or its number differs");
    if (tooLong == 0 && model[i].text.size() > vng::kMaxNgWordBytes) tooLong = model[i].number;
    CheckWord(lines[i].text);
  }
  Require(vng::FirstTooLongLine(lines) == tooLong, "the first line over 15 bytes is misplaced");
  CheckWord(text);

  // The refusal rule through the pass itself, with no list loaded.
  vng::PasswordList none;
  vng::NgLog log;
  std::uint32_t counter = 0;
  const vng::FilterOutcome got = vng::RunNgFilter(text, counter, none, log);
  if (text.empty()) {
    Require(got.result == vng::FilterResult::kSkipped && log.text().empty(), "empty text not skipped");
  } else if (tooLong) {
    Require(got.result == vng::FilterResult::kTooLong && got.tooLongLine == tooLong && log.text().empty(),
            "a line over 15 bytes was not refused, or the refused text was logged");
  } else {
    Require(got.result == vng::FilterResult::kRan && got.newlyDeleted == 0 && counter == 0,
            "a pass without a list did something");
    Require(log.text().substr(0, text.size()) == text, "the applied text was not logged");
  }
  return 0;
}
