// Taking deletion passes back (F8 and the system menu): the flags, DELETED,
// the NG log and the view return to what they were before the pass, the
// menu item is greyed whenever there is nothing to take back, and loading
// another list forgets what could be taken back.
#include <algorithm>
#include <functional>

#include "tests/app/dialog_fixture.h"

namespace vng_test {
namespace {

// Everything a pass may change, as the user and the saves see it.
struct State {
  std::vector<std::uint8_t> flags;
  std::uint32_t deleted = 0;
  std::string deletedBox;
  std::string log;
  std::string view;

  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
  std::string marks;
  for (std::uint8_t f : s.flags) marks += static_cast<char>('0' + f);
  *os << "flags " << marks << ", DELETED " << s.deleted << " (box " << s.deletedBox << "), log "
      << ::testing::PrintToString(s.log);
}

const Trigger kUndoTriggers[] = {
    {"F8", [](WindowDouble& w) { w.KeyDown(ui::keys::kF8); }},
    {"F8 aimed at the NG WORD box",
     [](WindowDouble& w) {
       w.focus = IDC_NGWORD;
       w.KeyDown(ui::keys::kF8);
     }},
    {"the system menu", [](WindowDouble& w) { w.ChooseSystemMenuItem(vng_app::kUndoCommand); }},
};

class UndoTest : public DialogTest {
 protected:
  State Now() const {
    State s;
    const vng::PasswordList& list = vng::ThePasswordList();
    if (list.loaded()) s.flags.assign(list.flags(), list.flags() + list.entryCount());
    s.deleted = dlg.m_nDeleted;
    s.deletedBox = Deleted();
    s.log = vng::TheNgLog().text();
    s.view = View();
    return s;
  }

  void Pass(const std::string& ngText) {
    window.Type(IDC_NGWORD, ngText);
    window.KeyDown(ui::keys::kF5);
  }

  bool UndoEnabled() const {
    const SystemMenuItem* item = window.MenuItem(vng_app::kUndoCommand);
    return item && item->enabled;
  }
};

TEST_F(UndoTest, TheSystemMenuGetsBothItemsAfterASeparatorWithUndoGreyed) {
  ASSERT_EQ(window.systemMenu.size(), 3u);
  EXPECT_TRUE(window.systemMenu[0].separator);
  EXPECT_EQ(window.systemMenu[1].id, vng_app::kPreviewCommand);
  EXPECT_EQ(Utf8(window.systemMenu[1].text), Utf8(u8"削除の試算(F6)"));
  EXPECT_TRUE(window.systemMenu[1].enabled);
  EXPECT_EQ(window.systemMenu[2].id, vng_app::kUndoCommand);
  EXPECT_EQ(Utf8(window.systemMenu[2].text), Utf8(u8"直前の削除を取り消す(F8)"));
  EXPECT_FALSE(window.systemMenu[2].enabled);
  // The platform keeps the low four bits of a system command for itself.
  for (const SystemMenuItem& item : window.systemMenu) {
    EXPECT_EQ(item.id & 0xF, 0);
    EXPECT_LT(item.id, 0xF000);
  }
}

TEST_F(UndoTest, CommandsTheDialogDoesNotKnowAreLeftToThePlatform) {
  for (const ui::SystemCommandId id : {0xF060 /* close */, 0xF020 /* minimize */, 0x0030}) {
    EXPECT_FALSE(dlg.HandleSysCommand(id)) << id;
  }
  EXPECT_FALSE(window.endResult.has_value());
}

// Each case runs its passes on a fresh list of 40, then takes them back one
// by one; after each undo everything equals the state before the pass taken
// back, so after the last one it is as if none had run.
struct UndoCase {
  const char* name;
  std::vector<std::string> passes;
  // Of those, the passes that mark something: the ones undo takes back.
  std::vector<bool> marks;
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class UndoSequenceTest : public UndoTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoSequenceTest, EachUndoRestoresTheStateBeforeItsPass) {
  const UndoCase& c = GetParam();
  for (const Trigger& trigger : kUndoTriggers) {
    SCOPED_TRACE(trigger.name);
    LoadPasswords(40);
    // States before each pass that marks; a pass that marks nothing is
    // taken back together with the marking pass before it.
    std::vector<State> before;
    ASSERT_EQ(c.passes.size(), c.marks.size());
    for (std::size_t k = 0; k < c.passes.size(); ++k) {
      const State now = Now();
      Pass(c.passes[k]);
      if (c.marks[k]) {
        EXPECT_NE(Now().flags, now.flags) << c.passes[k];
        before.push_back(now);
      } else {
        EXPECT_EQ(Now().flags, now.flags) << c.passes[k];
      }
    }
    EXPECT_TRUE(UndoEnabled());
    while (!before.empty()) {
      window.events.clear();
      trigger.fire(window);
      EXPECT_EQ(Now(), before.back());
      before.pop_back();
      EXPECT_EQ(UndoEnabled(), !before.empty());
      // Behind the wait cursor: DELETED pushed, then the view refreshed.
      const std::size_t begin = IndexOf(window.events, "BeginWait");
      const std::size_t pushed = IndexOf(window.events, "SetText IDC_DELETED " + Deleted());
      const std::size_t refreshed = IndexOf(window.events, "SetText IDC_PW_VIEW " + View());
      const std::size_t end = IndexOf(window.events, "EndWait");
      EXPECT_LT(begin, pushed);
      EXPECT_LT(pushed, refreshed);
      EXPECT_LT(refreshed, end);
      EXPECT_NE(end, std::string::npos);
    }
    // Nothing left: a further undo changes nothing.
    const State done = Now();
    window.KeyDown(ui::keys::kF8);
    EXPECT_EQ(Now(), done);
    EXPECT_FALSE(window.ChooseSystemMenuItem(vng_app::kUndoCommand)) << "a greyed item cannot be chosen";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, UndoSequenceTest,
    ::testing::Values(
        UndoCase{"OnePass", {"PASS000000000h"}, {true}},
        UndoCase{"TwoPasses", {"PASS000000000h", "PASS00000000h"}, {true, true}},
        // The second and third overlap the ones before: each takes back only what it marked.
        UndoCase{"ThreePassesOverlapping",
                 {"PASS000000001n", "PASS0000000015\r\nPASS0000000025", "PASS000000002n\r\nPASS0000000003"},
                 {true, true, true}},
        // Texts without a final line break get CR LF in the log; it goes too.
        UndoCase{"TextsWithoutAFinalLineBreak", {"7", "8\r\n", "9"}, {true, true, true}},
        // A pass that marks nothing (all gone already, or no match) is logged;
        // its text goes with the marking pass before it.
        UndoCase{"PassesThatMarkNothingBetween",
                 {"PASS000000000h", "PASS0000000001", "ZZZ", "3,S000000001n", "QQQ"},
                 {true, false, false, true, false}},
        // A refused text is neither logged nor recorded.
        UndoCase{"ARefusedTextBetween", {"PASS0000000001", "ABCDEFGHIJKLMNOP", "PASS0000000002"}, {true, false, true}}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

TEST_F(UndoTest, WithNothingToTakeBackUndoDoesNothing) {
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const State now = Now();
    window.events.clear();
    EXPECT_FALSE(window.KeyDown(ui::keys::kF8));
    // The key goes its normal way and nothing else happens.
    EXPECT_EQ(window.events, (EventLog{"DefaultPreTranslate"}));
    EXPECT_FALSE(window.ChooseSystemMenuItem(vng_app::kUndoCommand));
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(Now(), now);
  };
  check("no list");
  LoadPasswords(12);
  check("a list, no pass");
  Pass("ZZZ");
  check("a pass that marked nothing");
  Pass("PASS0000000003");
  dlg.OnUndo();
  check("after its one pass was taken back");
}

TEST_F(UndoTest, LoadingAListForgetsWhatCouldBeTakenBack) {
  LoadPasswords(12);
  Pass("PASS000000000h");
  ASSERT_TRUE(UndoEnabled());
  // A file that does not open leaves the list, and its passes can still be taken back.
  window.fileAnswers.push_back(Path("gone.txt"));
  window.KeyDown(ui::keys::kF1);
  ASSERT_TRUE(vng::ThePasswordList().loaded());
  EXPECT_TRUE(UndoEnabled());

  // Loading the same file again: the history is gone, DELETED keeps counting.
  LoadPasswords(12);
  EXPECT_FALSE(UndoEnabled());
  const State reloaded = Now();
  EXPECT_EQ(reloaded.deleted, 10u);
  window.KeyDown(ui::keys::kF8);
  EXPECT_EQ(Now(), reloaded);

  // Passes on the new list are taken back as usual, down to the load.
  Pass("PASS0000000011");
  window.KeyDown(ui::keys::kF8);
  EXPECT_EQ(Now(), reloaded);

  // A drop loads too.
  Pass("PASS0000000011");
  window.Drop({Write("dropped.txt", PasswordFile(5))});
  EXPECT_FALSE(UndoEnabled());
}

TEST_F(UndoTest, ALoadThatFailsAfterReleasingTheListForgetsToo) {
  LoadPasswords(12);
  Pass("PASS000000000h");
  vng::test_hooks::FailLoadAllocation(vng::test_hooks::LoadAllocation::kTable);
  window.fileAnswers.push_back(Write("other.txt", PasswordFile(3)));
  window.KeyDown(ui::keys::kF1);
  vng::test_hooks::FailLoadAllocation(std::nullopt);
  ASSERT_FALSE(vng::ThePasswordList().loaded());
  EXPECT_FALSE(UndoEnabled());
  const std::uint32_t deleted = dlg.m_nDeleted;
  window.KeyDown(ui::keys::kF8);
  EXPECT_EQ(dlg.m_nDeleted, deleted);
}

}  // namespace
}  // namespace vng_test
