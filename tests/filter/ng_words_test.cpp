#include "filter/ng_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vng {
namespace {

using Lines = std::vector<std::pair<std::string, std::uint32_t>>;

Lines Cut(std::string_view text) {
  Lines out;
  for (const NgWordLine& line : ParseNgWords(text)) out.emplace_back(line.text, line.lineNumber);
  return out;
}

TEST(ParseNgWordsTest, CutsLinesAndNumbersEveryOne) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"ABC", {{"ABC", 1}}},
      {"A\r\nB\r\n", {{"A", 1}, {"B", 2}}},
      {"A\nB\n", {{"A", 1}, {"B", 2}}},
      {"A\r\nB", {{"A", 1}, {"B", 2}}},
      {"A\r\n\r\n\nB", {{"A", 1}, {"B", 4}}},
      {"\r\n", {}},
      {"\nA", {{"A", 2}}},
      {"A\r\n\nB", {{"A", 1}, {"B", 3}}},
      {"AB\r", {{"AB\r", 1}}},       // no LF after it: the CR is part of the word
      {"A\rB\n", {{"A\rB", 1}}},     // a CR inside a line stays
      {"A\r\r\n", {{"A\r", 1}}},     // only the CR right before the LF goes
      {"X\n\r", {{"X", 1}, {"\r", 2}}},
      {"A\nA\n", {{"A", 1}, {"A", 2}}},
      {"3,AB\r\n,\r\n", {{"3,AB", 1}, {",", 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(ParseNgWordsTest, FindsTheFirstLineOverFifteenBytes) {
  struct Case {
    std::string text;
    std::uint32_t line;
  };
  const std::string s15 = "ABCDEFGHIJKLMNO";
  const Case cases[] = {
      {s15 + "\r\n" + s15, 0},
      {"AB\r\n\r\n" + s15 + "P\r\nCD\r\n" + s15 + "PQ", 3},
      {"\n\n\n\n" + s15 + "P", 5},
      {s15 + "\r", 1},      // the last line keeps its CR, which makes 16 bytes
      {s15 + "\r\n", 0},
      {std::string(70000, 'A'), 1},  // no limit on the text itself
  };
  for (const Case& c : cases) EXPECT_EQ(FirstTooLongLine(ParseNgWords(c.text)), c.line);
}

TEST(ParseNgWordsTest, HasNoLimitOnTheNumberOfWords) {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    text += 'W';
    text += std::to_string(i);
    text += "\r\n";
  }
  const auto lines = ParseNgWords(text);
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines.back().text, "W9999");
  EXPECT_EQ(lines.back().lineNumber, 10000u);
}

}  // namespace
}  // namespace vng
