/*
 * Checks the row arithmetic and text building behind a ten-row list view, with no window involved.
 * Text cases write bytes to a temporary file, load them into a list of their own, optionally flag
 * entries as deleted and compare the whole text built from a given first row. Movement cases pass
 * a position (list present or not, entry count, thumb) to the scroll bar, key or wheel function
 * and compare the returned first row. There an empty optional means no action, which is a
 * different result from returning the row already shown.
 */
#include "view/ten_row_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using vng::ScrollRequest;
using vng::ViewPosition;

// Loads bytes into a list of its own through a file in a folder of its own.
class ListFromBytes {
 public:
  // The file has to be written before the load, so both happen in one expression: Write returns
  // the path that the loader then opens.
  explicit ListFromBytes(const std::string& bytes) {
    const vng::LoadOutcome outcome = vng::LoadPasswordFile(folder_.Write("list.txt", bytes), list_);
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed load
    // is reported here and the test still runs on.
    EXPECT_EQ(outcome.result, vng::LoadResult::kLoaded);
  }
  vng::PasswordList& list() { return list_; }

 private:
  // Declared before the list, so it is destroyed after it, and the file exists for as long as the
  // list does.
  vng_test::TempDir folder_;
  vng::PasswordList list_;
};

// "p00\n" .. for n entries.
std::string NumberedLines(int n) {
  std::string text;
  // Two digits are written per entry, so n may be at most 100; entry 100 would get ':' as its
  // first digit. Entry 11 becomes "p11" and LF.
  for (int i = 0; i < n; ++i) {
    text += 'p';
    text += static_cast<char>('0' + i / 10);
    text += static_cast<char>('0' + i % 10);
    text += '\n';
  }
  return text;
}

// The result is the count less ten, held at 0 for short lists: 25 gives 15, while 9 must not wrap
// below zero. The largest count checks that the top of the 32-bit range survives.
TEST(MaxFirstRow, LastTenEntriesFillTheView) {
  const struct {
    std::uint32_t count;
    std::uint32_t expected;
  } cases[] = {{0, 0}, {9, 0}, {10, 0}, {11, 1}, {25, 15}, {0xFFFFFFFFu, 0xFFFFFFF5u}};
  for (const auto& c : cases) EXPECT_EQ(vng::MaxFirstRow(c.count), c.expected) << c.count;
}

struct ViewCase {
  const char* name;
  std::string file;
  std::vector<std::uint32_t> deleted;
  // Not limited to the last full page; cases also start at the end marker and beyond it.
  std::uint32_t firstRow;
  std::string expected;
};
// Readable case names in the test list.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class BuildViewTextTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(BuildViewTextTest, ShowsTenRowsUpToTheEndMarker) {
  const ViewCase& c = GetParam();
  ListFromBytes fixture(c.file);
  // Indexes count entries from 0 and must lie within the loaded list. The flag is set after
  // loading, so the entry's bytes come from the file unchanged.
  for (std::uint32_t i : c.deleted) fixture.list().flags()[i] = 1;
  EXPECT_EQ(vng::BuildViewText(fixture.list(), c.firstRow), c.expected);
}

// Fourteen characters whatever the entry's length: the three-character "p01" is masked just as
// widely.
const std::string kMask = "**************";

// The end marker takes the row just after the last entry. With 12 entries and first row 3, nine
// entries are followed by "*" in the tenth row; from row 2 ten entries fill the view and no marker
// shows. First row 0xFFFFFFFB plus ten would wrap to 5 in 32 bits, yet must give no text. Line
// ends come from the entries, so "cd" without an LF has the marker directly behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildViewTextTest,
    ::testing::Values(
        ViewCase{"FirstTenRowsTenthLfDropped", NumberedLines(12), {}, 0,
                 "p00\np01\np02\np03\np04\np05\np06\np07\np08\np09"},
        ViewCase{"LastTenEntriesNoMarker", NumberedLines(12), {}, 2,
                 "p02\np03\np04\np05\np06\np07\np08\np09\np10\np11"},
        ViewCase{"MarkerInTheTenthRow", NumberedLines(12), {}, 3,
                 "p03\np04\np05\np06\np07\np08\np09\np10\np11\n*"},
        ViewCase{"ShortListShowsMarkerAndNothingAfter", NumberedLines(3), {}, 0, "p00\np01\np02\n*"},
        ViewCase{"EmptyListShowsTheMarker", "", {}, 0, "*"},
        ViewCase{"FirstRowAtTheMarker", NumberedLines(12), {}, 12, "*"},
        ViewCase{"FirstRowPastTheMarkerIsEmpty", NumberedLines(12), {}, 13, ""},
        ViewCase{"FirstRowNearTheTopDoesNotWrap", NumberedLines(3), {}, 0xFFFFFFFBu, ""},
        ViewCase{"DeletedRowsMasked", NumberedLines(5), {1, 3}, 0,
                 "p00\n" + kMask + "\np02\n" + kMask + "\np04\n*"},
        ViewCase{"MaskedTenthRowLosesItsLf", NumberedLines(12), {9}, 0,
                 "p00\np01\np02\np03\np04\np05\np06\np07\np08\n" + kMask},
        ViewCase{"DeletedFourteenCharPasswords", "ABCDEFGHIJKLMN\r\nOPQRSTUVWXYZab\r\n", {0}, 0,
                 kMask + "\nOPQRSTUVWXYZab\n*"},
        ViewCase{"EntryWithoutLfRunsOn", "ABCDEFGHIJKLMNO\nxy\n", {}, 0, "ABCDEFGHIJKLMNO\nxy\n*"},
        ViewCase{"LastLineWithoutLf", "ab\ncd", {}, 0, "ab\ncd*"}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(BuildViewText, NothingWithoutAList) {
  // Never loaded, unlike the empty file above, which does load and shows the marker.
  vng::PasswordList empty;
  EXPECT_EQ(vng::BuildViewText(empty, 0), "");
}

TEST(BuildViewText, AllEmptyRowsGiveAnEmptyText) {
  // Ten entries that start with NUL: every row is empty, and there is no
  // final LF to drop.
  std::string file;
  // The explicit length 3 is needed because a string built from the bare literal would stop at the
  // leading NUL.
  for (int i = 0; i < 10; ++i) file += std::string("\0x\n", 3);
  ListFromBytes fixture(file);
  // With exactly ten entries the marker falls outside the view, so the empty text can only come
  // from the rows.
  ASSERT_EQ(fixture.list().entryCount(), 10u);
  EXPECT_EQ(vng::BuildViewText(fixture.list(), 0), "");
}

struct MoveCase {
  const char* name;
  // A plain function pointer cannot carry captured values, so the request, delta and side are
  // fixed as template arguments of Bar and Wheel.
  std::optional<std::uint32_t> (*move)(const ViewPosition&);
  ViewPosition at;
  std::optional<std::uint32_t> expected;
};
// Readable case names in the test list.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

std::optional<std::uint32_t> PageUpKey(const ViewPosition& at) { return vng::PageUpKeyMove(at); }
std::optional<std::uint32_t> PageDownKey(const ViewPosition& at) { return vng::PageDownKeyMove(at); }
template <ScrollRequest R>
std::optional<std::uint32_t> Bar(const ViewPosition& at) {
  return vng::ScrollBarMove(at, R, -12345);  // the tracking position only counts for kThumbTrack
}
template <int Delta, bool OnSide>
std::optional<std::uint32_t> Wheel(const ViewPosition& at) {
  return vng::WheelMove(at, Delta, OnSide);
}

constexpr ViewPosition At(std::uint32_t count, int thumb) { return {true, count, thumb}; }
constexpr ViewPosition kNoList{false, 0, 0};
constexpr std::nullopt_t kNoAction = std::nullopt;

class MovementTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovementTest, GivesTheNewFirstRow) {
  const MoveCase& c = GetParam();
  // Compares optionals: no action equals only no action, never a returned row 0.
  EXPECT_EQ(c.move(c.at), c.expected);
}

// With 25 entries the last first row is 15, so paging down from 10 stops there instead of at 20.
// At either end the bar still returns a row; only a missing list gives no action.
INSTANTIATE_TEST_SUITE_P(
    ScrollBar, MovementTest,
    ::testing::Values(MoveCase{"LineUp", Bar<ScrollRequest::kLineUp>, At(25, 5), 4},
                      MoveCase{"LineUpAtTop", Bar<ScrollRequest::kLineUp>, At(25, 0), 0},
                      MoveCase{"LineDown", Bar<ScrollRequest::kLineDown>, At(25, 3), 4},
                      MoveCase{"LineDownAtBottom", Bar<ScrollRequest::kLineDown>, At(25, 15), 15},
                      MoveCase{"PageUpStopsAtZero", Bar<ScrollRequest::kPageUp>, At(25, 4), 0},
                      MoveCase{"PageUpAtZeroStillActs", Bar<ScrollRequest::kPageUp>, At(25, 0), 0},
                      MoveCase{"PageUp", Bar<ScrollRequest::kPageUp>, At(25, 15), 5},
                      MoveCase{"PageDown", Bar<ScrollRequest::kPageDown>, At(25, 0), 10},
                      MoveCase{"PageDownStopsAtMax", Bar<ScrollRequest::kPageDown>, At(25, 10), 15},
                      MoveCase{"PageDownShortList", Bar<ScrollRequest::kPageDown>, At(4, 0), 0},
                      MoveCase{"OtherCodeKeepsThumb", Bar<ScrollRequest::kOther>, At(25, 6), 6},
                      MoveCase{"NoListLineDown", Bar<ScrollRequest::kLineDown>, kNoList, kNoAction},
                      MoveCase{"NoListOther", Bar<ScrollRequest::kOther>, kNoList, kNoAction}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// The two keys differ at their limits: Page Up at row 0 gives no action, but Page Down at row 15
// returns 15 again.
INSTANTIATE_TEST_SUITE_P(
    Keys, MovementTest,
    ::testing::Values(MoveCase{"PageUpAtZeroDoesNothing", PageUpKey, At(25, 0), kNoAction},
                      MoveCase{"PageUp", PageUpKey, At(25, 15), 5},
                      MoveCase{"PageUpStopsAtZero", PageUpKey, At(25, 5), 0},
                      MoveCase{"PageUpNoList", PageUpKey, kNoList, kNoAction},
                      MoveCase{"PageDown", PageDownKey, At(25, 0), 10},
                      MoveCase{"PageDownStopsAtMax", PageDownKey, At(25, 10), 15},
                      MoveCase{"PageDownAtMaxStillActs", PageDownKey, At(25, 15), 15},
                      MoveCase{"PageDownNoList", PageDownKey, kNoList, kNoAction}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// A delta of -1 pages as far as -120 does, and 0 counts as up, taking row 12 to 2. Limits match
// the keys.
INSTANTIATE_TEST_SUITE_P(
    Wheel, MovementTest,
    ::testing::Values(MoveCase{"TowardUserPagesDown", Wheel<-120, true>, At(25, 0), 10},
                      MoveCase{"OnlyTheSignCounts", Wheel<-1, true>, At(25, 10), 15},
                      MoveCase{"AwayPagesUp", Wheel<120, true>, At(25, 15), 5},
                      MoveCase{"ZeroDeltaPagesUp", Wheel<0, true>, At(25, 12), 2},
                      MoveCase{"AwayAtZeroDoesNothing", Wheel<120, true>, At(25, 0), kNoAction},
                      MoveCase{"TowardUserAtMaxStillActs", Wheel<-120, true>, At(25, 15), 15},
                      MoveCase{"OffThePasswordSide", Wheel<-120, false>, At(25, 0), kNoAction},
                      MoveCase{"NoList", Wheel<-120, true>, kNoList, kNoAction}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// Cut to 16 bits, 150000 would become 18928. The list of 200000 allows first rows up to 199990, so
// no limit hides the difference.
TEST(ScrollBarMove, ThumbTrackUsesTheFull32BitPosition) {
  // Past 65535, where the notification's own 16-bit position would wrap.
  EXPECT_EQ(vng::ScrollBarMove(At(200000, 3), ScrollRequest::kThumbTrack, 150000), 150000u);
  EXPECT_EQ(vng::ScrollBarMove(At(25, 3), ScrollRequest::kThumbTrack, 0), 0u);
  EXPECT_EQ(vng::ScrollBarMove(kNoList, ScrollRequest::kThumbTrack, 7), std::nullopt);
}

}  // namespace
