// Keys, wheel, scroll bar, typed boxes and ">>" as the dialog routes them.
#include <optional>

#include "tests/app/dialog_fixture.h"

namespace vng_test {
namespace {

using RoutingTest = DialogTest;

// ---- Page Up / Page Down keys -------------------------------------------

struct PageKeyCase {
  const char* name;
  int key;
  // When false, nothing is loaded and both keys are expected to fall through to the default
  // handling.
  bool loaded;
  // Where the thumb is placed before the key. The expected row is counted from here in pages of
  // ten: 5 minus a page stops at 0.
  std::uint32_t thumb;
  std::optional<std::uint32_t> row;  // nullopt: the key does nothing but go on
};
// Readable case names in the test list.
void PrintTo(const PageKeyCase& c, std::ostream* os) { *os << c.name; }

class PageKeyTest : public DialogTest, public ::testing::WithParamInterface<PageKeyCase> {};

TEST_P(PageKeyTest, MovesTheViewFromTheThumb) {
  const PageKeyCase& c = GetParam();
  if (c.loaded) LoadPasswords(25);
  dlg.ScrollTo(c.thumb);
  window.cursor = {5000, 0};  // the keys do not look at the pointer
  // Cleared after the setup, so the log holds only what the key causes. The comparison with a
  // single event below relies on that.
  window.events.clear();
  EXPECT_FALSE(window.KeyDown(c.key));
  // An empty row means the complete log must be the one default call: no box written, no view
  // refreshed. The early return also keeps `*c.row` below from reading an empty optional.
  if (!c.row) {
    EXPECT_EQ(window.events, (EventLog{"DefaultPreTranslate"}));
    return;
  }
  EXPECT_EQ(Current(), std::to_string(*c.row));
  EXPECT_EQ(dlg.m_nCurrent, *c.row);  // pushed before the refresh's pull
  EXPECT_EQ(Thumb(), static_cast<int>(*c.row));
  // A full view is ten rows joined by LF with none after the last. At row 15 those are rows 15 to
  // 24, so the end marker does not show.
  EXPECT_EQ(View(), WithoutLastLf(Rows(static_cast<int>(*c.row), 10)));
  EXPECT_EQ(window.events.back(), "DefaultPreTranslate");
}

// With 25 entries and ten rows in view the highest row is 15, so Page Down from 10 gives 15, not
// 20. The ends differ: Page Down at 15 refreshes in place, while Page Up at 0 does nothing.
INSTANTIATE_TEST_SUITE_P(Keys, PageKeyTest,
                         ::testing::Values(PageKeyCase{"DownFromZero", ui::keys::kPageDown, true, 0, 10},
                                           PageKeyCase{"DownStopsAtMax", ui::keys::kPageDown, true, 10, 15},
                                           PageKeyCase{"DownAtMaxStillRefreshes", ui::keys::kPageDown, true, 15, 15},
                                           PageKeyCase{"UpFromMax", ui::keys::kPageUp, true, 15, 5},
                                           PageKeyCase{"UpStopsAtZero", ui::keys::kPageUp, true, 5, 0},
                                           PageKeyCase{"UpAtZeroDoesNothing", ui::keys::kPageUp, true, 0, std::nullopt},
                                           PageKeyCase{"DownWithoutList", ui::keys::kPageDown, false, 0, std::nullopt},
                                           PageKeyCase{"UpWithoutList", ui::keys::kPageUp, false, 0, std::nullopt}),
                         [](const ::testing::TestParamInfo<PageKeyCase>& info) { return std::string(info.param.name); });

// One dialog keeps its state through all four keys, so each starts where the last one stopped. The
// way back is not the way out: 0, 10, 15 going down, then 5 and 0, because the second Page Down
// was cut short at 15.
TEST_F(RoutingTest, TwentyFiveEntriesPageThroughAndBack) {
  LoadPasswords(25);
  const std::pair<int, std::string> steps[] = {
      {ui::keys::kPageDown, "10"}, {ui::keys::kPageDown, "15"}, {ui::keys::kPageUp, "5"}, {ui::keys::kPageUp, "0"}};
  for (const auto& [key, row] : steps) {
    window.KeyDown(key);
    EXPECT_EQ(Current(), row);
    EXPECT_EQ(View(), WithoutLastLf(Rows(std::stoi(row), 10)));
  }
  // At row 0 the key does nothing at all ...
  window.events.clear();
  window.KeyDown(ui::keys::kPageUp);
  EXPECT_EQ(window.events, (EventLog{"DefaultPreTranslate"}));
  // ... while the scroll bar's page up keeps row 0 and still refreshes.
  window.ScrollBar(ui::ScrollCode::kPageUp);
  EXPECT_EQ(Current(), "0");
  // Exactly one write of the view, with the text it already shows, is how a refresh that moves
  // nothing can be told from no refresh.
  EXPECT_EQ(window.EventsStartingWith("SetText IDC_PW_VIEW"),
            (std::vector<std::string>{"SetText IDC_PW_VIEW " + View()}));
  EXPECT_EQ(window.events.back(), "DefaultVScroll");
}

// ---- wheel ----------------------------------------------------------------

struct WheelCase {
  const char* name;
  bool loaded;
  std::uint32_t thumb;
  // Pointer position in pixels from the left edge of the client area; it goes negative to the left
  // of it. In these cases 350 still pages and 351 does not.
  int x;
  // Negative pages down and positive pages up. The size is ignored: -1 moves a whole page just as
  // -120 does.
  int delta;
  std::optional<std::uint32_t> row;
};
// Readable case names in the test list.
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class WheelTest : public DialogTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, PagesOnThePasswordSideOnly) {
  const WheelCase& c = GetParam();
  if (c.loaded) LoadPasswords(25);
  dlg.ScrollTo(c.thumb);
  window.cursor = {c.x, 9999};  // the vertical position is not looked at
  window.events.clear();
  EXPECT_FALSE(window.Wheel(c.delta));
  if (!c.row) {
    EXPECT_EQ(window.events, (EventLog{"DefaultPreTranslate"}));
    return;
  }
  EXPECT_EQ(Current(), std::to_string(*c.row));
  EXPECT_EQ(Thumb(), static_cast<int>(*c.row));
  EXPECT_EQ(window.events.back(), "DefaultPreTranslate");
}

// The case at 351 starts from row 10, where a page down would have been possible, so the unchanged
// log can only come from the pointer's side. Without a list the password side does nothing either.
INSTANTIATE_TEST_SUITE_P(Wheel, WheelTest,
                         ::testing::Values(WheelCase{"TowardUserPagesDown", true, 0, 350, -120, 10},
                                           WheelCase{"OnlyTheSignCounts", true, 10, 10, -1, 15},
                                           WheelCase{"AwayPagesUp", true, 15, 0, 120, 5},
                                           WheelCase{"AwayAtZeroDoesNothing", true, 0, 10, 120, std::nullopt},
                                           WheelCase{"LeftOfTheClientAreaCounts", true, 0, -40, -120, 10},
                                           WheelCase{"NgWordSideDoesNothing", true, 10, 351, -120, std::nullopt},
                                           WheelCase{"NoListDoesNothing", false, 0, 10, -120, std::nullopt}),
                         [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

TEST_F(RoutingTest, WheelBoundaryFollowsTheDialogUnits) {
  LoadPasswords(25);
  // At 150 % the boundary of 105 dialog units lies at 525 pixels: a fixed 350
  // would put 400 on the wrong side.
  window.dluNumerator = 5;
  // The two numbers form a ratio of pixels per dialog unit: 105 * 5 / 1 = 525.
  window.dluDenominator = 1;
  window.cursor = {400, 0};
  window.Wheel(-120);
  EXPECT_EQ(Current(), "10");
  // One pixel past the boundary. The row must stay at 10; a wheel step that was still accepted
  // would take it to 15.
  window.cursor = {526, 0};
  window.Wheel(-120);
  EXPECT_EQ(Current(), "10");
}

// ---- Enter and ">>" ---------------------------------------------------------

struct EnterCase {
  const char* name;
  int x;
  // Numerator over denominator gives the pixels per dialog unit. The boundary is 105 units, so
  // 10/3 puts it at 350, 5/1 at 525 and 8/3 at 280.
  int dluNumerator;
  int dluDenominator;
  bool appends;
};
// Readable case names in the test list.
void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class EnterTest : public DialogTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, AddsTheSelectionWhenThePointerIsOnThePasswordSide) {
  const EnterCase& c = GetParam();
  LoadPasswords(12);
  window.dluNumerator = c.dluNumerator;
  window.dluDenominator = c.dluDenominator;
  window.cursor = {c.x, 0};
  window.focus = IDC_PW_VIEW;  // a want-return box: Enter has no further effect
  // The first four characters of the first row, "PASS", which the append turns into a line with CR
  // LF.
  window.Select(IDC_PW_VIEW, 0, 4);
  EXPECT_FALSE(window.KeyDown(ui::keys::kReturn));
  EXPECT_EQ(dlg.m_strNgWords, c.appends ? "PASS\r\n" : "");
  // The member and the box are checked separately: the add must change the dialog's copy and also
  // push it to the window.
  EXPECT_EQ(window.Text(IDC_NGWORD), c.appends ? "PASS\r\n" : "");
  EXPECT_FALSE(window.endResult.has_value());
}

// The font cases sit where a fixed limit of 350 would give the opposite answer: 500 is inside when
// the boundary is 525, and 300 is outside when it is 280.
INSTANTIATE_TEST_SUITE_P(Pointer, EnterTest,
                         ::testing::Values(EnterCase{"AtTheBoundary", 350, 10, 3, true},
                                           EnterCase{"PastTheBoundary", 351, 10, 3, false},
                                           EnterCase{"LeftOfTheClientArea", -20, 10, 3, true},
                                           EnterCase{"LargeFontInside", 500, 5, 1, true},
                                           EnterCase{"LargeFontOutside", 526, 5, 1, false},
                                           EnterCase{"SmallFontOutside", 300, 8, 3, false}),
                         [](const ::testing::TestParamInfo<EnterCase>& info) { return std::string(info.param.name); });

// Two rows of 14 characters. The file has CR LF but the view has LF alone, so selection offsets
// count one character per break: the first row is 0 to 13, the LF is 14 and the second row starts
// at 15.
const std::string kTwoRows = "ABCDEFGHIJKLMN\r\nOPQRSTUVWXYZAB\r\n";

// The selection becomes a line of its own whatever the box ended with, and
// the caret waits at the end for the next word.
TEST_F(RoutingTest, SelectedKlmAndAddAppendsALine) {
  struct Case {
    const char* name;
    std::string typed;
    std::string after;
  };
  const Case cases[] = {
      {"an empty box", "", "KLM\r\n"},
      {"a word without a line break", "XYZ", "XYZ\r\nKLM\r\n"},
      {"a word and CR LF", "XYZ\r\n", "XYZ\r\nKLM\r\n"},
      {"a word and a bare LF", "XYZ\n", "XYZ\nKLM\r\n"},
      {"a word and a lone CR, which is part of it", "XYZ\r", "XYZ\r\r\nKLM\r\n"},
  };
  LoadBytes(kTwoRows);
  ASSERT_EQ(View(), "ABCDEFGHIJKLMN\nOPQRSTUVWXYZAB\n*");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.Type(IDC_NGWORD, c.typed);
    // Puts the caret at the start, so that the caret found at the end afterwards must come from
    // the add.
    window.Select(IDC_NGWORD, 0, 0);
    // Offsets 10 up to but not including 13 are K, L and M.
    window.Select(IDC_PW_VIEW, 10, 13);
    window.events.clear();
    window.Click(IDC_ADD_NG);
    EXPECT_EQ(dlg.m_strNgWords, c.after);
    EXPECT_EQ(window.Text(IDC_NGWORD), c.after);
    // Pushed, and the push's own change notifications are not pulled back.
    EXPECT_EQ(window.EventsStartingWith("SetText IDC_NGWORD"),
              (std::vector<std::string>{"SetText IDC_NGWORD " + c.after}));
    // A pull reads the path box too, so a read of it here would mean that the push had set off a
    // pull.
    EXPECT_TRUE(window.EventsStartingWith("GetText IDC_PATH").empty());
    // Then the caret goes to the end, with the end in view.
    const std::string end = std::to_string(c.after.size());
    EXPECT_EQ(window.events.back(), "SetSelection IDC_NGWORD " + end + " " + end);
    EXPECT_EQ(window.selections[IDC_NGWORD], std::make_pair(c.after.size(), c.after.size()));
  }
  // A word typed after the add lands below it, and the pass sees both.
  window.Type(IDC_NGWORD, "SEX");
  window.Select(IDC_PW_VIEW, 0, 3);
  window.Click(IDC_ADD_NG);
  // Typing replaces the whole text of the box, so the present text is put in front of the new
  // word.
  window.Type(IDC_NGWORD, window.Text(IDC_NGWORD) + "LOVE");
  EXPECT_EQ(dlg.m_strNgWords, "SEX\r\nABC\r\nLOVE");
}

TEST_F(RoutingTest, SelectionOverTwoRowsGivesTwoNgWords) {
  LoadBytes(kTwoRows);
  window.Select(IDC_PW_VIEW, 12, 17);
  window.Click(IDC_ADD_NG);
  // Offsets 12 to 17 take in the view's LF at 14. It stays a bare LF, and only the end of the
  // added text gets CR LF.
  EXPECT_EQ(dlg.m_strNgWords, "MN\nOP\r\n");
  window.KeyDown(ui::keys::kF5);
  // MN deletes the first row and OP the second, which shows that the pass splits words at a bare
  // LF too.
  EXPECT_EQ(Deleted(), "2");
  // Deleted rows keep their place in the view as 14 asterisks each; the last "*" is the end
  // marker.
  EXPECT_EQ(View(), "**************\n**************\n*");
}

TEST_F(RoutingTest, NoSelectionAddsNothing) {
  LoadBytes(kTwoRows);
  // Start and end are equal, so this is a caret and not a selection.
  window.Select(IDC_PW_VIEW, 5, 5);
  window.events.clear();
  window.Click(IDC_ADD_NG);
  EXPECT_EQ(dlg.m_strNgWords, "");
  EXPECT_TRUE(window.EventsStartingWith("SetText").empty());
}

TEST_F(RoutingTest, PwTextIsReadBackWithinItsBuffer) {
  LoadBytes(kTwoRows);
  // Longer than any view: what lies beyond 2047 bytes is not taken.
  window.texts[IDC_PW_VIEW] = std::string(2040, 'x') + "ABCDEFGHIJKLMNOP";
  // The selection ends at 2056, past what is read back. Of the 16 letters after the 2040 x's, 2047
  // - 2040 = 7 remain: A to G.
  window.Select(IDC_PW_VIEW, 2040, 2056);
  window.Click(IDC_ADD_NG);
  EXPECT_EQ(dlg.m_strNgWords, "ABCDEFG\r\n");
}

TEST_F(RoutingTest, EnterOnTheNgWordSideInThePathBoxChangesNothing) {
  LoadPasswords(12);
  // A real selection, so that an append on the wrong side would show up in the NG words.
  window.Select(IDC_PW_VIEW, 0, 4);
  window.focus = IDC_PATH;
  PointerOnNgWordSide();
  window.events.clear();
  EXPECT_TRUE(window.KeyDown(ui::keys::kReturn));  // reaches OK, which ignores it
  EXPECT_FALSE(window.endResult.has_value());
  EXPECT_EQ(dlg.m_strNgWords, "");
  EXPECT_EQ(window.events, (EventLog{"DefaultPreTranslate"}));
}

TEST_F(RoutingTest, EnterRightAfterStartPressesLoad) {
  PointerOnPasswordSide();
  ASSERT_EQ(window.focus, IDC_LOAD);
  window.KeyDown(ui::keys::kReturn);
  // Enter goes on to the focused button, and Load asks for a file. The pointer is on the password
  // side, but nothing is selected, so no word is added.
  EXPECT_EQ(window.EventsStartingWith("AskFile"), (std::vector<std::string>{"AskFile open"}));
  EXPECT_EQ(dlg.m_strNgWords, "");
}

TEST_F(RoutingTest, EnterOnTheAddButtonAppendsTwice) {
  LoadBytes(kTwoRows);
  window.Select(IDC_PW_VIEW, 10, 13);
  window.focus = IDC_ADD_NG;
  PointerOnPasswordSide();
  window.KeyDown(ui::keys::kReturn);
  // The key itself adds the selection because the pointer is on the password side, then the
  // default handling presses the focused button, which adds it again. The selection has to outlast
  // the first add for this.
  EXPECT_EQ(dlg.m_strNgWords, "KLM\r\nKLM\r\n");
}

TEST_F(RoutingTest, EveryKeyGoesOnToTheDefaultPreTranslation) {
  LoadPasswords(25);
  window.focus = IDC_NGWORD;
  PointerOnNgWordSide();
  // `int{'A'}` gives the braced list a single element type, without which the loop would not
  // compile.
  for (int key : {ui::keys::kReturn, ui::keys::kPageUp, ui::keys::kPageDown, ui::keys::kF5, int{'A'}}) {
    const int before = window.defaultPreTranslates;
    EXPECT_FALSE(window.KeyDown(key)) << key;
    EXPECT_EQ(window.defaultPreTranslates, before + 1) << key;
  }
  // Its answer is the dialog's answer: Esc is consumed there.
  EXPECT_TRUE(window.KeyDown(kEscapeKey));
}

TEST_F(RoutingTest, CtrlATakesTheWholeTextOfTheFocusedBoxOnly) {
  LoadPasswords(25);
  window.Type(IDC_NGWORD, "ABC\r\nDEF");
  PointerOnPasswordSide();
  for (ui::ControlId box : {IDC_NGWORD, IDC_PW_VIEW, IDC_PATH, IDC_CURRENT, IDC_TOTAL, IDC_DELETED}) {
    SCOPED_TRACE(box);
    // Emptied for each box, so an entry found afterwards was made by this key press.
    window.selections.clear();
    window.focus = box;
    const int before = window.defaultPreTranslates;
    EXPECT_TRUE(window.KeyDown('A', true)) << "the box would take it as a character";
    EXPECT_EQ(window.defaultPreTranslates, before);
    // Must stop the test on failure: indexing a missing entry on the next line would create one.
    ASSERT_EQ(window.selections.count(box), 1u);
    EXPECT_EQ(window.selections[box], std::make_pair(std::size_t{0}, window.Text(box).size()));
    // With an empty text the range 0 to 0 would match without showing that anything was selected.
    EXPECT_FALSE(window.Text(box).empty());
  }
  // Not on a button, and not without Ctrl: the key goes its way.
  window.selections.clear();
  for (const auto& [focus, ctrl] : {std::pair{IDC_LOAD, true}, std::pair{IDC_NGWORD, false}}) {
    window.focus = focus;
    EXPECT_FALSE(window.KeyDown('A', ctrl));
  }
  EXPECT_TRUE(window.selections.empty());
  EXPECT_EQ(dlg.m_strNgWords, "ABC\r\nDEF") << "the text stays as it was";
}

// ---- scroll bar -------------------------------------------------------------

TEST_F(RoutingTest, ScrollBarWithoutAListIsDropped) {
  window.events.clear();
  window.ScrollBar(ui::ScrollCode::kLineDown);
  window.DragThumb(3);
  // Unlike the keys, which still reach the default handling without a list, scroll bar messages
  // end here: neither log gets an entry.
  EXPECT_TRUE(window.events.empty());
  EXPECT_TRUE(window.defaultVScrolls.empty());
}

TEST_F(RoutingTest, ScrollBarCodesMoveFromTheThumbThenDefaultHandling) {
  const struct {
    ui::ScrollCode code;
    int row;
  } cases[] = {{ui::ScrollCode::kLineUp, 4},        {ui::ScrollCode::kLineDown, 6},
               {ui::ScrollCode::kPageUp, 0},        {ui::ScrollCode::kPageDown, 15},
               {ui::ScrollCode::kThumbPosition, 5}, {ui::ScrollCode::kTop, 5},
               {ui::ScrollCode::kBottom, 5},        {ui::ScrollCode::kEndScroll, 5}};
  LoadPasswords(25);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    // Set back for each code, since the one before may have moved the thumb. From 5, a page up
    // stops at 0 and a page down lands exactly on the maximum, 15.
    dlg.ScrollTo(5);
    window.events.clear();
    window.defaultVScrolls.clear();
    window.ScrollBar(c.code);
    EXPECT_EQ(Current(), std::to_string(c.row));
    EXPECT_EQ(Thumb(), c.row);
    EXPECT_EQ(View(), WithoutLastLf(Rows(c.row, 10)));
    EXPECT_EQ(window.defaultVScrolls, (std::vector<ui::ScrollCode>{c.code}));
    EXPECT_EQ(window.events.back(), "DefaultVScroll");
  }
}

TEST_F(RoutingTest, DraggedThumbUsesTheTrackingPosition) {
  LoadPasswords(25);
  // The thumb is still at 0, so 12 can only come from the position the drag message carries.
  window.DragThumb(12);
  EXPECT_EQ(Current(), "12");
  EXPECT_EQ(Thumb(), 12);
  EXPECT_EQ(View(), WithoutLastLf(Rows(12, 10)));
}

// ---- typed boxes --------------------------------------------------------------

TEST_F(RoutingTest, TypedCurrentMovesTheViewButNotTheThumb) {
  LoadPasswords(25);
  window.Type(IDC_CURRENT, "7");
  EXPECT_EQ(dlg.m_nCurrent, 7u);
  EXPECT_EQ(View(), WithoutLastLf(Rows(7, 10)));
  // The box and the thumb now disagree on purpose. The line down that follows counts from the
  // thumb, 0 + 1 = 1, and not from the typed 7, which would give 8.
  EXPECT_EQ(Thumb(), 0);
  window.ScrollBar(ui::ScrollCode::kLineDown);
  EXPECT_EQ(Current(), "1");
  EXPECT_EQ(View(), WithoutLastLf(Rows(1, 10)));
}

TEST_F(RoutingTest, TypedCurrentPastTheEndShowsUpToTheMarker) {
  LoadPasswords(25);
  window.Type(IDC_CURRENT, "20");
  // A typed row is not held to the maximum of 15: rows 20 to 24 fill five lines and the marker
  // follows. Row 26 is past the marker, so the view is empty.
  EXPECT_EQ(View(), Rows(20, 5) + "*");
  window.Type(IDC_CURRENT, "26");
  EXPECT_EQ(View(), "");
}

TEST_F(RoutingTest, LettersInCurrentAreRefused) {
  const ui::Message number = ui::kNumberMessage;
  window.Type(IDC_CURRENT, "abc");
  // Without a list there is one message, from the handler's pull alone. With a list loaded the
  // same mistake gives two, as below.
  EXPECT_EQ(Messages(), (std::vector<std::string>{Utf8(number)}));

  LoadPasswords(25);
  // Moves to row 10 first, so that a refused entry has a value other than 0 to leave in place.
  window.KeyDown(ui::keys::kPageDown);
  for (const char* typed : {"1x", ""}) {
    SCOPED_TRACE(typed);
    window.messages.clear();
    // Focus starts in another box, so finding it on CURRENT afterwards shows that the refusal
    // moved it there.
    window.focus = IDC_NGWORD;
    window.Type(IDC_CURRENT, typed);
    // Once from the handler's pull, once from the pull that ends the refresh.
    EXPECT_EQ(Messages(), (std::vector<std::string>(2, Utf8(number))));
    EXPECT_EQ(dlg.m_nCurrent, 10u);
    EXPECT_EQ(window.focus, IDC_CURRENT);
    EXPECT_EQ(View(), WithoutLastLf(Rows(10, 10)));
  }
}

TEST_F(RoutingTest, RefusedCurrentLeavesTheLaterBindingsAlone) {
  // Written straight into the double, which raises no change notification. The values wait until
  // typing in CURRENT starts a pull.
  window.texts[IDC_TOTAL] = "999";
  window.texts[IDC_NGWORD] = "AB";
  window.Type(IDC_CURRENT, "x");
  EXPECT_EQ(dlg.m_strNgWords, "AB");  // bound before CURRENT: pulled
  EXPECT_EQ(dlg.m_nTotal, 0u);        // bound after it: left alone
  window.Type(IDC_CURRENT, "3");
  // Once CURRENT holds a number the pull runs on to the bindings after it and takes the 999 that
  // was waiting.
  EXPECT_EQ(dlg.m_nTotal, 999u);
}

TEST_F(RoutingTest, TypedNgWordsArePulled) {
  window.Type(IDC_NGWORD, "AB\r\nCD");
  EXPECT_EQ(dlg.m_strNgWords, "AB\r\nCD");
  // The path box is pulled with it; nothing reads that file.
  window.Type(IDC_PATH, "C:\\typed.txt");
  // Typing a path starts no pull of its own; the member gets it with the next edit of the NG
  // words.
  EXPECT_EQ(dlg.m_strPath, "");
  window.Type(IDC_NGWORD, "AB");
  EXPECT_EQ(dlg.m_strPath, "C:\\typed.txt");
  EXPECT_FALSE(vng::ThePasswordList().loaded());
}

TEST_F(RoutingTest, EditedDeletedBoxDoesNothing) {
  window.events.clear();
  window.Type(IDC_DELETED, "abc");
  // The one event is the typing itself: no handler read or wrote a box, and the letters bring up
  // no message.
  EXPECT_EQ(window.events, (EventLog{"Typed IDC_DELETED abc"}));
  EXPECT_EQ(dlg.m_nDeleted, 0u);
}

}  // namespace
}  // namespace vng_test
