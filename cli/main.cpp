// voridngword: the batch command. Everything but the arguments and the
// terminal test is in batch.cpp.
#include <iostream>

#include "cli/batch.h"

#ifdef _WIN32
#include <io.h>

#include <clocale>
#include <cstdio>

#include "cli/wide_args.h"

// wmain: the wide command line, so file names outside the ANSI code page survive.
int wmain(int argc, wchar_t** argv) {
  std::setlocale(LC_ALL, "");
  vng::BatchSettings settings;
  settings.showProgress = _isatty(_fileno(stderr)) != 0;
  return vng::RunBatch(vng::ArgsFromWide(argc, argv), std::cout, std::cerr, settings);
}

#else
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "list/file_system.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vng::BatchSettings settings;
  settings.showProgress = isatty(STDERR_FILENO) != 0;
  // NEW-PW or HAZURE piped on ("--new-pw -"): a wider pipe, fewer turns
  // taken with the reader.
  vng::detail::WidenPipe(stdout);
  return vng::RunBatch(args, std::cout, std::cerr, settings);
}
#endif
