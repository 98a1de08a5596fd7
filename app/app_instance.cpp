// The program's one application object, constructed before the entry point.
#include "app/voridngwordgui_app.h"

CVoridNGwordGUIApp theApp;
