// Start, icons, paint, OK and cancel of the main dialog; the application object.
#include "app/voridngwordgui_app.h"
#include "tests/app/dialog_fixture.h"
#include "ui/app.h"

namespace vng_test {
namespace {

using ShellTest = DialogTest;

// SetUp has already started the dialog, so the event log holds the whole start sequence when the
// test body begins.
TEST_F(ShellTest, StartPushesInitialValuesInBindingOrderThenSetsIcons) {
  // The prefix "Set" takes in both SetText and SetIcon, so one comparison fixes the order inside
  // each group and between them. A control name followed by a bare space stands for an empty text.
  EXPECT_EQ(window.EventsStartingWith("Set"),
            (std::vector<std::string>{"SetText IDC_PATH ", "SetText IDC_NGWORD ", "SetText IDC_CURRENT 0",
                                      "SetText IDC_TOTAL 0", "SetText IDC_DELETED 0", "SetIcon big", "SetIcon small"}));
  const ui::IconHandle icon = ui::LoadAppIcon(IDI_MAIN_ICON);
  ASSERT_EQ(window.iconsSet.size(), 2u);
  EXPECT_EQ(window.iconsSet[0], std::make_pair(icon, true));
  EXPECT_EQ(window.iconsSet[1], std::make_pair(icon, false));
  // The push's own change notifications reach no handler: nothing pulled, nothing refused.
  EXPECT_TRUE(window.EventsStartingWith("GetText").empty());
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.focus, IDC_LOAD);
  EXPECT_EQ(dlg.templateId(), IDD_MAIN_DIALOG);
}

// Esc takes the cancel path: the list is released, its count drops to 0, and the run ends with 2,
// the same result a direct OnCancel gives in the next test.
TEST_F(ShellTest, EscReleasesTheListAndEndsTheRun) {
  LoadPasswords(3);
  EXPECT_TRUE(window.KeyDown(kEscapeKey));
  EXPECT_FALSE(vng::ThePasswordList().loaded());
  EXPECT_EQ(vng::ThePasswordList().entryCount(), 0u);
  EXPECT_EQ(window.endResult, 2);
}

TEST_F(ShellTest, CancelWithoutAListIsHarmless) {
  dlg.OnCancel();
  EXPECT_EQ(window.endResult, 2);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(ShellTest, OkNeverClosesTheWindow) {
  // The start has already filled the log, so it is emptied first; an empty log afterwards shows
  // that OnOK did nothing the double records.
  window.events.clear();
  dlg.OnOK();
  EXPECT_FALSE(window.endResult.has_value());
  EXPECT_TRUE(window.events.empty());
}

TEST_F(ShellTest, MinimizedPaintCentresTheIcon) {
  // Worked for the widths: (160 - 32 + 1) / 2 = 64, (161 - 32 + 1) / 2 = 65, and (20 - 32 + 1) / 2
  // = -11 / 2 = -5, where rounding down would give -6.
  const struct {
    ui::Size client;
    ui::Size icon;
    int x;
    int y;
  } cases[] = {
      {{160, 80}, {32, 32}, 64, 24},
      {{161, 81}, {32, 32}, 65, 25},  // (w - iconW + 1) / 2 rounds half up
      {{20, 10}, {32, 32}, -5, -10},  // smaller than the icon: integer division towards zero
  };
  for (const auto& c : cases) {
    window.iconic = true;
    window.clientSize = c.client;
    window.systemIconSize = c.icon;
    window.drawnIcons.clear();
    window.iconBackgroundErases = 0;
    window.events.clear();
    window.PaintNow();
    ASSERT_EQ(window.drawnIcons.size(), 1u);
    EXPECT_EQ(window.drawnIcons[0].x, c.x) << c.client.cx;
    EXPECT_EQ(window.drawnIcons[0].y, c.y) << c.client.cy;
    EXPECT_EQ(window.drawnIcons[0].icon, ui::LoadAppIcon(IDI_MAIN_ICON));
    EXPECT_EQ(window.events, (std::vector<std::string>{"BeginPaint", "EraseIconBackground",
                                                       "DrawIcon " + std::to_string(c.x) + " " + std::to_string(c.y),
                                                       "EndPaint"}));
    // This counter is not reset between cases, so no round may fall back to the default paint.
    EXPECT_EQ(window.defaultPaints, 0);
  }
}

TEST_F(ShellTest, RestoredPaintIsTheDefault) {
  window.iconic = false;
  window.PaintNow();
  EXPECT_EQ(window.defaultPaints, 1);
  EXPECT_TRUE(window.drawnIcons.empty());
  EXPECT_EQ(window.iconBackgroundErases, 0);
}

TEST_F(ShellTest, DragIconIsTheProgramIcon) { EXPECT_EQ(dlg.OnQueryDragIcon(), ui::LoadAppIcon(IDI_MAIN_ICON)); }

TEST(AppTest, InitInstanceRunsTheDialogModallyAndReturnsFalse) {
  // A plain TEST has no fixture to release the shared list, so it is done here before the
  // application starts.
  vng::ReleaseList();
  CVoridNGwordGUIApp app;
  ASSERT_EQ(ui::App::current(), &app);
  bool ran = false;
  ui::Dialog* during = nullptr;
  // The script runs while the dialog is up and has to be set before InitInstance; its Esc is what
  // ends the run.
  SetModalScript([&](WindowDouble& window) {
    ran = true;
    during = app.mainWindow();
    EXPECT_NE(dynamic_cast<CVoridNGwordGUIDlg*>(during), nullptr);
    // The dialog under way is the program's: its start pushed the bound values.
    EXPECT_EQ(window.Text(IDC_CURRENT), "0");
    EXPECT_EQ(window.focus, IDC_LOAD);
    window.KeyDown(kEscapeKey);
    EXPECT_EQ(window.endResult, 2);
  });
  EXPECT_FALSE(app.InitInstance());
  // The script holds references to this test's locals, so it is removed before they go out of
  // scope.
  SetModalScript(nullptr);
  EXPECT_TRUE(ran);
  // The dialog's run is over, so the pointer is compared with null and not followed.
  ASSERT_NE(during, nullptr);
  EXPECT_EQ(app.mainWindow(), nullptr);
}

}  // namespace
}  // namespace vng_test
