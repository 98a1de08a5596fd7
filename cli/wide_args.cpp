#include "cli/wide_args.h"

#include <climits>
#include <cwchar>
#include <string>

namespace vng {

BatchArg ArgFromWide(std::wstring_view wide) {
  BatchArg arg;
  arg.path = std::filesystem::path(std::wstring(wide));
  // One character at a time, so one without an 8-bit form costs only itself.
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (const wchar_t c : wide) {
    const std::size_t n = std::wcrtomb(bytes, c, &state);
    if (n == static_cast<std::size_t>(-1)) {
      arg.text += '?';
      arg.textExact = false;
      state = std::mbstate_t{};
    } else {
      arg.text.append(bytes, n);
    }
  }
  return arg;
}

std::vector<BatchArg> ArgsFromWide(int argc, wchar_t** argv) {
  std::vector<BatchArg> args;
  for (int i = 1; i < argc; ++i) args.push_back(ArgFromWide(argv[i]));
  return args;
}

}  // namespace vng
