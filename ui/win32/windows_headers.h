// The one place the Windows headers are pulled in, with the same settings
// for every file of this layer.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

// The layer calls the W functions by name. These two macros would rename
// ui::Edit's members in any file that sees both headers.
#undef GetWindowText
#undef SetWindowText
