// A dialog over the program's template with the program's bindings, that
// records what the window layer hands it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "resource.h"
#include "ui/platform.h"
#include "ui/dialog.h"

namespace vng_test {

// Runs the real dialog template with bound fields and keeps a record of every event it overrides,
// so that a test can drive the window and then compare the public vectors and counters. Data
// exchange ties the controls to the fields, while the handlers append to the records. Key input,
// scrolling, cancel and initialisation go on to the base class after or before recording; OK,
// commands and dropped files stop here.
class TestDialog : public ui::Dialog {
 public:
  TestDialog() : Dialog(IDD_MAIN_DIALOG) {}

  ui::ScrollBar scroll;
  ui::Edit pw;
  ui::Text path;
  ui::Text ngWords;
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  std::uint32_t deleted = 0;
  ui::IconHandle icon = ui::LoadAppIcon(IDI_MAIN_ICON);

  struct Input {
    ui::InputMessage::Kind kind;
    int key;
    int wheelDelta;
    ui::ControlId target;
  };
  std::vector<std::pair<ui::ControlId, ui::Notification>> commands;
  std::vector<Input> inputs;
  std::vector<std::pair<ui::ControlId, ui::ScrollCode>> scrolls;
  std::vector<std::filesystem::path> dropped;
  std::vector<int> trackPositions;  // read during each thumb-track notification
  int oks = 0;
  int cancels = 0;
  int iconPaints = 0;
  bool consumeKeys = false;  // swallow key-downs before the default pre-translation

  bool PreTranslateMessage(const ui::InputMessage& msg) override {
    // Messages of kind kOther are left out, so inputs holds just the kinds the layer names.
    if (msg.kind != ui::InputMessage::Kind::kOther) inputs.push_back({msg.kind, msg.key, msg.wheelDelta, msg.target});
    // Recorded first, so a swallowed key still shows up in inputs.
    if (consumeKeys && msg.kind == ui::InputMessage::Kind::kKeyDown) return true;
    return Dialog::PreTranslateMessage(msg);
  }

  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    window().SetIcon(icon, true);
    // Both icon sizes use the one handle, which a test can compare with the window's own.
    window().SetIcon(icon, false);
    return true;
  }

  // Without a call to the base, OK is counted and nothing more happens.
  void OnOK() override { ++oks; }
  void OnCancel() override {
    ++cancels;
    Dialog::OnCancel();
  }

  void OnPaint() override {
    ui::Window& w = window();
    if (!w.IsIconic()) {
      w.DefaultPaint();
      return;
    }
    ++iconPaints;
    w.Paint([&](ui::PaintContext& dc) {
      dc.EraseIconBackground();
      const ui::Size iconSize = dc.SystemIconSize();
      const ui::Size client = w.ClientSize();
      // Centres the icon, rounding an odd gap up: client 37 and icon 32 give (37 - 32 + 1) / 2 =
      // 3.
      dc.DrawIcon((client.cx - iconSize.cx + 1) / 2, (client.cy - iconSize.cy + 1) / 2, icon);
    });
  }

  ui::IconHandle OnQueryDragIcon() override { return icon; }

 protected:
  void DoDataExchange(ui::DataExchange& dx) override {
    dx.Control(IDC_PW_SCROLL, scroll);
    dx.Control(IDC_PW_VIEW, pw);
    dx.Text(IDC_PATH, path);
    dx.Text(IDC_NGWORD, ngWords);
    dx.UInt32(IDC_CURRENT, current);
    dx.UInt32(IDC_TOTAL, total);
    dx.UInt32(IDC_DELETED, deleted);
  }
  void OnCommand(ui::ControlId id, ui::Notification code) override { commands.emplace_back(id, code); }
  void OnVScroll(ui::ControlId id, ui::ScrollCode code) override {
    scrolls.emplace_back(id, code);
    // Read inside the notification, since the tracking position changes with the drag and can't be
    // recovered later.
    if (code == ui::ScrollCode::kThumbTrack) trackPositions.push_back(scroll.GetTrackPos());
    Dialog::OnVScroll(id, code);
  }
  // Each drop replaces the one before.
  void OnDropFiles(const std::vector<std::filesystem::path>& files) override { dropped = files; }
};

}  // namespace vng_test
