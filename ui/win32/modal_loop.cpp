// Win32Platform::RunModal: the dialog is created modeless and driven by a
// loop of our own, so the dialog's pre-translation sees every key and wheel
// message before the dialog manager and the controls do.
#include <vector>

#include "ui/dialog.h"
#include "ui/win32/win32_platform.h"
#include "ui/win32/win32_window.h"

namespace ui {
namespace {

using win32::Win32Window;

struct ModalRun {
  Dialog& dialog;
  Win32Window window;
};

ModalRun* RunOf(HWND hwnd) { return reinterpret_cast<ModalRun*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

Notification ToNotification(int code) {
  switch (code) {
    case BN_CLICKED:
      return Notification::kClicked;
    case EN_CHANGE:
      return Notification::kChange;
    case EN_MAXTEXT:
      return Notification::kTextCut;
    default:
      return Notification::kOther;
  }
}

std::vector<std::filesystem::path> DroppedFiles(HDROP drop) {
  std::vector<std::filesystem::path> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(length);
    files.emplace_back(name);
  }
  DragFinish(drop);
  return files;
}

// Leaves the message to the dialog manager when the handler asked for the
// default handling.
INT_PTR HandledUnlessDefault(Win32Window& window) { return window.TakeDefaultRequest() ? FALSE : TRUE; }

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* run = reinterpret_cast<ModalRun*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    run->window.Bind(hwnd);
    run->dialog.Attach(&run->window);
    return run->dialog.HandleInitDialog() ? TRUE : FALSE;
  }
  ModalRun* run = RunOf(hwnd);
  if (!run) return FALSE;
  Dialog& dialog = run->dialog;
  Win32Window& window = run->window;

  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) {
        dialog.OnOK();
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        dialog.OnCancel();
      } else {
        dialog.HandleCommand(id, ToNotification(code));
      }
      return TRUE;
    }
    case WM_VSCROLL: {
      HWND bar = reinterpret_cast<HWND>(lParam);
      if (!bar) return FALSE;
      window.TakeDefaultRequest();
      dialog.HandleVScroll(GetDlgCtrlID(bar), static_cast<ScrollCode>(LOWORD(wParam)));
      return HandledUnlessDefault(window);
    }
    case WM_SYSCOMMAND:
      // The low four bits are the platform's; its own commands keep its handling.
      return dialog.HandleSysCommand(static_cast<SystemCommandId>(wParam & 0xFFF0)) ? TRUE : FALSE;
    case WM_DROPFILES:
      dialog.HandleDropFiles(DroppedFiles(reinterpret_cast<HDROP>(wParam)));
      return TRUE;
    case WM_PAINT:
      window.TakeDefaultRequest();
      dialog.OnPaint();
      return HandledUnlessDefault(window);
    case WM_QUERYDRAGICON:
      // One of the messages whose answer is the procedure's own result.
      return reinterpret_cast<INT_PTR>(dialog.OnQueryDragIcon());
    case WM_SETCURSOR:
      if (window.waiting()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

InputMessage ToInput(const MSG& msg, HWND dialog) {
  InputMessage input;
  input.native = &msg;
  if (msg.message == WM_KEYDOWN) {
    input.kind = InputMessage::Kind::kKeyDown;
    input.key = static_cast<int>(msg.wParam);
    // The keyboard as it was when this message was queued.
    input.ctrl = GetKeyState(VK_CONTROL) < 0;
  } else if (msg.message == WM_MOUSEWHEEL) {
    input.kind = InputMessage::Kind::kMouseWheel;
    input.wheelDelta = GET_WHEEL_DELTA_WPARAM(msg.wParam);
  }
  // The dialog's own child that holds the target window.
  for (HWND w = msg.hwnd; w && w != dialog; w = GetParent(w)) {
    if (GetParent(w) == dialog) {
      input.target = GetDlgCtrlID(w);
      break;
    }
  }
  return input;
}

}  // namespace

int win32::Win32Platform::RunModal(Dialog& dialog) {
  ModalRun run{dialog, {}};
  HWND hwnd = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog.templateId()), nullptr,
                                 DialogProc, reinterpret_cast<LPARAM>(&run));
  if (!hwnd) {
    dialog.Attach(nullptr);
    return -1;
  }

  MSG msg = {};
  while (!run.window.ended()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // Keep the quit request for whoever runs the next loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.hwnd && (msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd))) {
      const InputMessage input = ToInput(msg, hwnd);
      if (dialog.PreTranslateMessage(input)) continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  const int result = run.window.ended() ? run.window.result() : -1;
  // No handler runs while the window goes away.
  SetWindowLongPtrW(hwnd, DWLP_USER, 0);
  DestroyWindow(hwnd);
  dialog.Attach(nullptr);
  return result;
}

}  // namespace ui
