// What the PW box shows after loads and movements.
#include "tests/app/dialog_fixture.h"

namespace vng_test {
namespace {

using ViewRefreshTest = DialogTest;

TEST_F(ViewRefreshTest, ShortListShowsItsMarkerAndNothingAfter) {
  LoadPasswords(3);
  EXPECT_EQ(View(), Rows(0, 3) + "*");
  // Three rows fit on a page of ten, so the bar has no range and the movements below have nowhere
  // to go.
  EXPECT_EQ(window.scrollBars[IDC_PW_SCROLL].maxPos, 0);
  // Nothing to page to: every movement stays at row 0.
  window.KeyDown(ui::keys::kPageDown);
  window.ScrollBar(ui::ScrollCode::kLineDown);
  EXPECT_EQ(Current(), "0");
  EXPECT_EQ(View(), Rows(0, 3) + "*");
}

TEST_F(ViewRefreshTest, EmptyFileShowsTheMarkerAlone) {
  LoadBytes("");
  EXPECT_EQ(Total(), "0");
  EXPECT_EQ(View(), "*");
}

TEST_F(ViewRefreshTest, LastPageEndsWithTheTenthEntry) {
  LoadPasswords(25);
  // Row 15 is the last start for 25 entries, as 15 + 10 = 25; the ten rows fill the box and leave
  // no room for the "*" marker.
  window.DragThumb(15);
  EXPECT_EQ(View(), WithoutLastLf(Rows(15, 10)));
}

TEST_F(ViewRefreshTest, RefreshWithoutAListLeavesTheBoxAlone) {
  window.texts[IDC_PW_VIEW] = "left as it was";
  window.events.clear();
  // Without a list the refresh neither writes the view nor pulls the boxes, so not even a GetText
  // is recorded.
  dlg.RefreshView();
  EXPECT_TRUE(window.events.empty());
  EXPECT_EQ(View(), "left as it was");
}

TEST_F(ViewRefreshTest, RefreshEndsWithAPullInBindingOrder) {
  LoadPasswords(12);
  window.events.clear();
  dlg.RefreshView();
  EXPECT_EQ(window.events, (EventLog{"SetText IDC_PW_VIEW " + View(), "GetText IDC_PATH", "GetText IDC_NGWORD",
                                     "GetText IDC_CURRENT", "GetText IDC_TOTAL", "GetText IDC_DELETED"}));
}

}  // namespace
}  // namespace vng_test
