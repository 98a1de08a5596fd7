// Drives a real dialog from inside its own modal loop, posts real input to
// it, and (box_script.h) answers the message boxes and file dialogs it
// opens from a helper thread. Shared by every suite that runs under Wine.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "box_script.h"
#include "ui/dialog.h"
#include "ui/win32/win32_window.h"

namespace vng_test {

// Runs the dialog modally (ui::RunModal); each step runs on a later turn of
// the modal loop, so messages a step posts are handled before the next
// step. If the dialog is still open after the last step it is ended with
// kLeftOpen.
inline constexpr int kLeftOpen = -100;
int RunSteps(ui::Dialog& dialog, std::vector<std::function<void()>> steps);
// Called from a step: run this step again on the next turn (a step that
// waits for something; about ten seconds at most).
void RunStepAgain();

// The HWND of the dialog's window while it runs.
HWND DialogHwnd(ui::Dialog& dialog);

std::wstring WindowText(HWND hwnd);
std::wstring ItemText(HWND dialog, int id);

// The module's file name without extension, as the caption should read.
std::wstring ModuleStem();

// Key down and up, as a key press posts them to `target`.
void PostKey(HWND target, WPARAM key);

// An HDROP as the shell hands it over: a DROPFILES header, then the wide
// names, each NUL-terminated, and one more NUL.
HGLOBAL MakeDrop(const std::vector<std::filesystem::path>& files);

// One real mouse event (SendInput) of the given MOUSEEVENTF_ flags.
void SendMouse(DWORD flags);

// Drags the thumb of `scrollBar` with the real mouse, from a thread of its
// own (the scroll bar tracks it in its own loop, so the UI thread must stay
// free): from the thumb's middle to 40 pixels past the bar's bottom end in
// 20-pixel moves, then releases the button. With `released`, it is set
// 100 ms after the button went up. Join the thread once the run is over.
std::thread DragThumbPastEnd(HWND scrollBar, std::atomic<bool>* released = nullptr);

}  // namespace vng_test
