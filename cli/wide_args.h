// Windows: the arguments of wmain as batch arguments. The file name keeps
// the wide text, so names outside the ANSI code page open; the 8-bit text is
// the ANSI code page form of the C runtime's locale (set it with
// setlocale(LC_ALL, "") first).
#pragma once

#include <string_view>
#include <vector>

#include "cli/batch.h"

namespace vng {

BatchArg ArgFromWide(std::wstring_view wide);
std::vector<BatchArg> ArgsFromWide(int argc, wchar_t** argv);

}  // namespace vng
