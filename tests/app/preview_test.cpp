// The preview of a deletion pass (F6 and the system menu): a dry run of the
// NG WORD text whose message gives what the pass would delete and leave,
// word by word as the batch command's --stats counts it, and which changes
// nothing at all.
#include <algorithm>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

#include "cli/batch.h"
#include "tests/app/dialog_fixture.h"

namespace vng_test {
namespace {

// What the preview's message says, read back from its lines.
struct Preview {
  std::uint64_t deleted = 0;
  std::uint64_t remaining = 0;
  struct Word {
    std::string text;
    std::uint32_t line = 0;
    std::uint64_t count = 0;
    bool operator==(const Word&) const = default;
  };
  std::vector<Word> top;
  std::uint64_t idle = 0;
};

Preview ParsePreview(const std::string& message) {
  Preview p;
  std::istringstream in(message);
  std::string line;
  const std::regex deleted(Utf8(u8"削除される件数: (\\d+)"));
  const std::regex remaining(Utf8(u8"残る件数: (\\d+)"));
  const std::regex word(Utf8(u8"(.*)（(\\d+)行目）: (\\d+) 件"));
  const std::regex idle(Utf8(u8"何も削除しないNGワード: (\\d+) 語"));
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, deleted)) {
      p.deleted = std::stoull(m[1]);
    } else if (std::regex_match(line, m, remaining)) {
      p.remaining = std::stoull(m[1]);
    } else if (std::regex_match(line, m, word)) {
      p.top.push_back({m[1], static_cast<std::uint32_t>(std::stoul(m[2])), std::stoull(m[3])});
    } else if (std::regex_match(line, m, idle)) {
      p.idle = std::stoull(m[1]);
    }
  }
  return p;
}

// One row of the batch command's --stats table.
struct StatsRow {
  int pass = 0;
  std::string line;  // a number, or "total"
  std::string word;
  std::uint64_t matches = 0;
};

std::vector<StatsRow> ParseStats(const std::string& table) {
  std::vector<StatsRow> rows;
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) f.push_back(line.substr(at, tab - at));
    f.push_back(line.substr(at));
    if (f.size() < 4) continue;
    rows.push_back({std::stoi(f[0]), f[1], f[2], std::stoull(f[3])});
  }
  return rows;
}

// The preview the batch command's counts of one pass call for.
Preview ExpectedPreview(const std::vector<StatsRow>& rows, int pass, std::uint64_t remainingBefore) {
  Preview p;
  std::vector<Preview::Word> words;
  for (const StatsRow& r : rows) {
    if (r.pass != pass) continue;
    if (r.line == "total") {
      p.deleted = r.matches;
    } else if (r.matches == 0) {
      ++p.idle;
    } else {
      words.push_back({r.word, static_cast<std::uint32_t>(std::stoul(r.line)), r.matches});
    }
  }
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  if (words.size() > 10) words.resize(10);
  p.top = words;
  p.remaining = remainingBefore - p.deleted;
  return p;
}

const Trigger kPreviewTriggers[] = {
    {"F6", [](WindowDouble& w) { w.KeyDown(ui::keys::kF6); }},
    {"F6 aimed at the NG WORD box",
     [](WindowDouble& w) {
       w.focus = IDC_NGWORD;
       w.KeyDown(ui::keys::kF6);
     }},
    {"the system menu", [](WindowDouble& w) { w.ChooseSystemMenuItem(vng_app::kPreviewCommand); }},
};

class PreviewTest : public DialogTest {
 protected:
  struct State {
    std::vector<std::uint8_t> flags;
    std::uint32_t deleted = 0;
    std::string log;
    std::string view;
    std::string ngWords;
    bool operator==(const State&) const = default;
  };
  State Now() const {
    State s;
    const vng::PasswordList& list = vng::ThePasswordList();
    if (list.loaded()) s.flags.assign(list.flags(), list.flags() + list.entryCount());
    s.deleted = dlg.m_nDeleted;
    s.log = vng::TheNgLog().text();
    s.view = View();
    s.ngWords = window.Text(IDC_NGWORD);
    return s;
  }
};

TEST_F(PreviewTest, ThePreviewChangesNothingAndShowsOneMessageAfterTheWaitCursor) {
  LoadPasswords(40);
  window.Type(IDC_NGWORD, "PASS000000000h");
  window.KeyDown(ui::keys::kF5);
  window.Type(IDC_NGWORD, "PASS000000001n\r\nPASS0000000005\r\nZZZ");
  for (const Trigger& trigger : kPreviewTriggers) {
    SCOPED_TRACE(trigger.name);
    const State before = Now();
    const bool couldUndo = window.MenuItem(vng_app::kUndoCommand)->enabled;
    window.messages.clear();
    window.events.clear();
    trigger.fire(window);
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(window.MenuItem(vng_app::kUndoCommand)->enabled, couldUndo);
    // Nothing pushed, nothing refreshed: the wait cursor, then the message.
    EXPECT_TRUE(window.EventsStartingWith("SetText").empty());
    const std::vector<std::string> shown = window.EventsStartingWith("ShowMessage");
    ASSERT_EQ(shown.size(), 1u);
    const auto at = [&](const std::string& e) {
      return std::find(window.events.begin(), window.events.end(), e) - window.events.begin();
    };
    EXPECT_LT(at("BeginWait"), at("EndWait"));
    EXPECT_LT(at("EndWait"), at(shown[0]));
    // Ten of the 30 remaining are PASS000000001n's; 05 is gone already, ZZZ matches nothing.
    const Preview p = ParsePreview(Utf8(window.messages.at(0)));
    EXPECT_EQ(p.deleted, 10u);
    EXPECT_EQ(p.remaining, 20u);
    EXPECT_EQ(p.top, (std::vector<Preview::Word>{{"PASS000000001n", 1, 10}}));
    EXPECT_EQ(p.idle, 2u);
  }
  // The undo still takes back the one real pass.
  window.KeyDown(ui::keys::kF8);
  EXPECT_EQ(Deleted(), "0");
}

// A pass after a preview reuses the preview's compiled words only while the
// text is the same: each pass applies the text the box holds then.
TEST_F(PreviewTest, APassAfterAPreviewAppliesTheTextTheBoxHoldsThen) {
  LoadPasswords(40);
  struct Step {
    const char* ngText;
    bool preview;   // F6 before F5
    const char* deleted;  // DELETED after F5
  };
  const Step steps[] = {
      {"PASS000000001n", true, "10"},
      {"PASS000000002n\r\nPASS0000000035", false, "21"},   // compiled after a preview of other words
      {"PASS000000002n\r\nPASS0000000035", true, "21"},    // the same words again: nothing new
      {"PASS000000003h", true, "30"},                       // 30..39 but 35, gone already
  };
  window.Type(IDC_NGWORD, "PASS000000000n");
  window.KeyDown(ui::keys::kF6);  // previewed, never applied
  std::string log = vng::TheNgLog().text();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ngText);
    window.Type(IDC_NGWORD, s.ngText);
    if (s.preview) window.KeyDown(ui::keys::kF6);
    window.KeyDown(ui::keys::kF5);
    EXPECT_EQ(Deleted(), s.deleted);
    log.append(s.ngText).append("\r\n");
  }
  EXPECT_EQ(vng::TheNgLog().text(), log);
}

TEST_F(PreviewTest, RefusedAndEmptyTextsAreTreatedAsTheDeleteCommandTreatsThem) {
  LoadPasswords(12);
  struct Case {
    const char* name;
    std::string ngText;
    std::optional<std::size_t> inexactAt;  // a character the code page cannot hold
    std::vector<std::string> messages;
    int waits;  // wait cursors shown
  };
  const Case cases[] = {
      {"empty: nothing at all", "", std::nullopt, {}, 0},
      {"a line over 15 bytes", "PASS0000000001\r\n\r\nABCDEFGHIJKLMNOP", std::nullopt,
       {Utf8(u8"15バイトを超えるNGワードがあります（3行目）")}, 1},
      {"a character outside the code page", "PASS0000000001\r\nA?B", 18,
       {Utf8(u8"使えない文字を含むNGワードがあります（2行目）")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inexactAt) {
      window.TypeInexact(IDC_NGWORD, c.ngText, *c.inexactAt);
    } else {
      window.Type(IDC_NGWORD, c.ngText);
    }
    const State before = Now();
    for (const int key : {ui::keys::kF6, ui::keys::kF5}) {
      window.messages.clear();
      window.waitBegins = window.waitEnds = 0;
      window.KeyDown(key);
      EXPECT_EQ(Messages(), c.messages) << key;
      EXPECT_EQ(window.waitBegins, c.waits) << key;
      EXPECT_EQ(window.waitEnds, c.waits) << key;
      EXPECT_EQ(Now(), before) << key;
    }
  }
}

TEST_F(PreviewTest, WithoutAListEveryWordDeletesNothing) {
  window.Type(IDC_NGWORD, "ABC\r\nnnnn\r\n");
  const std::string log = vng::TheNgLog().text();
  window.KeyDown(ui::keys::kF6);
  ASSERT_EQ(window.messages.size(), 1u);
  const Preview p = ParsePreview(Utf8(window.messages[0]));
  EXPECT_EQ(p.deleted, 0u);
  EXPECT_EQ(p.remaining, 0u);
  EXPECT_TRUE(p.top.empty());
  EXPECT_EQ(p.idle, 2u);
  EXPECT_EQ(vng::TheNgLog().text(), log) << "a preview is never logged, list or not";
}

TEST_F(PreviewTest, WordsAreQuotedAsTheBatchCommandShowsThem) {
  LoadBytes("AB\tCD\r\nAB\x01" "CD\r\nABXCD\r\n");
  window.Type(IDC_NGWORD, "B\tC\r\nB\x01" "C\r\nABX");
  window.KeyDown(ui::keys::kF6);
  ASSERT_EQ(window.messages.size(), 1u);
  const Preview p = ParsePreview(Utf8(window.messages[0]));
  EXPECT_EQ(p.top, (std::vector<Preview::Word>{{"B\\tC", 1, 1}, {"B\\x01C", 2, 1}, {"ABX", 3, 1}}));
}

// Seeded passwords over a small alphabet, so that words of every kind match.
std::string GeneratedList(int count) {
  std::mt19937 rng(20261222);
  const std::string alphabet = "ABCEILOSXZ0123456789";
  std::string text;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 14; ++k) text += alphabet[rng() % alphabet.size()];
    text += "\r\n";
  }
  return text;
}

// Both passes of the batch command and the window on the same list and
// texts: before each F5 the preview says word for word what --stats counts
// for that pass, and the F5 after it deletes what the preview said.
TEST_F(PreviewTest, CountsEqualTheBatchCommandsStatsWordForWord) {
  const std::string list = GeneratedList(3000);
  // More than ten words that delete something (with ties), duplicates, start
  // columns, classes, r, words that match nothing, an empty line.
  const std::string pass1 =
      "SEX\r\nLOVE\r\n0,A\r\nnnnnn\r\nXr\r\nZZZZZZ\r\n\r\nB1\r\nC2\r\nE3\r\nI4\r\nL5\r\nO6\r\nS7\r\nX8\r\nZ9\r\n"
      "SEX\r\nD,0\r\nvvv\r\nQQQ\r\n3,hhhh\r\n";
  const std::string pass2 = "nnnn\r\nAB\r\nSEX\r\n?s?\r\n1r\r\nccc\r\nhhhhhhhhhhhhhh";
  const std::filesystem::path listFile = Write("list.txt", list);
  const std::filesystem::path w1 = Write("pass1.txt", pass1);
  const std::filesystem::path w2 = Write("pass2.txt", pass2);
  const std::filesystem::path stats = Path("stats.txt");

  std::ostringstream out, err;
  ASSERT_EQ(vng::RunBatch(std::vector<std::string>{listFile.string(), "-w", w1.string(), "-w", w2.string(),
                                                    "--dry-run", "--stats", stats.string()},
                          out, err),
            0)
      << err.str();
  std::ifstream in(stats, std::ios::binary);
  const std::vector<StatsRow> rows = ParseStats({std::istreambuf_iterator<char>(in), {}});
  ASSERT_FALSE(rows.empty());

  LoadBytes(list);
  std::uint64_t remaining = 3000;
  int pass = 1;
  for (const std::string& text : {pass1, pass2}) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    window.Type(IDC_NGWORD, text);
    window.messages.clear();
    window.KeyDown(ui::keys::kF6);
    ASSERT_EQ(window.messages.size(), 1u);
    const Preview got = ParsePreview(Utf8(window.messages[0]));
    const Preview want = ExpectedPreview(rows, pass, remaining);
    EXPECT_EQ(got.deleted, want.deleted);
    EXPECT_EQ(got.remaining, want.remaining);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.idle, want.idle);
    EXPECT_EQ(got.top.size(), pass == 1 ? 10u : want.top.size()) << "the case must fill the top ten";
    EXPECT_GT(got.idle, 0u);

    const std::uint32_t before = dlg.m_nDeleted;
    window.KeyDown(ui::keys::kF5);
    EXPECT_EQ(dlg.m_nDeleted - before, got.deleted) << "F5 deletes what the preview said";
    remaining -= got.deleted;
    ++pass;
  }
}

TEST(PreviewMessageTest, TopTenByCountTiesInTextOrderAndTheIdleCount) {
  std::vector<vng::NgWordLine> lines;
  vng::PassCounts counts;
  counts.remaining = 1000;
  // Fourteen words on lines 1, 3, 5, ...: counts 5, 0, 7, 7, 1, 0, 9, 2, 7, 3, 4, 6, 8, 0.
  const std::uint64_t matches[] = {5, 0, 7, 7, 1, 0, 9, 2, 7, 3, 4, 6, 8, 0};
  for (std::uint32_t k = 0; k < std::size(matches); ++k) {
    std::string word = "W";
    word += std::to_string(k);
    lines.push_back({word, 2 * k + 1});
    counts.words.push_back({});
    counts.words.back().matches = matches[k];
  }
  counts.matched = 40;
  const std::string text =
      Utf8(vng_app::PreviewMessage(lines, counts, [](const ui::Text& w) { return std::u8string(w.begin(), w.end()); }));
  EXPECT_EQ(text, Utf8(u8"削除される件数: 40\n"
                       u8"残る件数: 960\n"
                       u8"\n"
                       u8"削除の多いNGワード:\n"
                       u8"W6（13行目）: 9 件\n"
                       u8"W12（25行目）: 8 件\n"
                       u8"W2（5行目）: 7 件\n"
                       u8"W3（7行目）: 7 件\n"
                       u8"W8（17行目）: 7 件\n"
                       u8"W11（23行目）: 6 件\n"
                       u8"W0（1行目）: 5 件\n"
                       u8"W10（21行目）: 4 件\n"
                       u8"W9（19行目）: 3 件\n"
                       u8"W7（15行目）: 2 件\n"
                       u8"\n"
                       u8"何も削除しないNGワード: 3 語"));
}

}  // namespace
}  // namespace vng_test
