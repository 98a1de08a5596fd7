#include "app/voridngwordgui_app.h"

#include "app/voridngwordgui_dlg.h"

bool CVoridNGwordGUIApp::InitInstance() {
  CVoridNGwordGUIDlg dlg;
  setMainWindow(&dlg);
  dlg.DoModal();
  // The dialog object dies here; leave no pointer to it behind.
  setMainWindow(nullptr);
  return false;
}
