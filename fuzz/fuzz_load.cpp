// The loader and the saves on arbitrary file bytes: the list must hold
// exactly the entries the text-mode read rule gives, with the fact whether
// each ends its line; a Ctrl-Z before more text is reported where it is;
// and a save of part of the list writes what the model says, never merging
// two lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/faults/load_model.h"
#include "fuzz_common.h"
#include "list/password_list.h"

namespace {

// Inputs whose first byte ends in three 1 bits are put behind some 64 KiB
// of filler (a load that size costs some fifty small ones), so that they
// straddle the end of the loader's first read: lines, CR LF pairs and long
// runs cut by a read boundary. The filler is ordinary passwords, one long
// line, or LF bytes.
std::string FileFor(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size < 3 || (data[0] & 7) != 7) return std::string(bytes);
  const std::size_t pad = (std::size_t{1} << 16) - 64 + data[1] % 128;
  static const char* const kFillers[] = {"ABCDEFGHIJKLMN\r\n", "A", "\n"};
  const std::string_view unit = kFillers[data[2] % 3];
  std::string file;
  file.reserve(pad + size);
  while (file.size() < pad) file.append(unit);
  file.resize(pad);
  file.append(bytes.substr(3));
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vng::fuzz::ScratchRemover remover;
  static vng::PasswordList list;
  const std::string file = FileFor(data, size);
  vng::fuzz::WriteScratch(file);
  const vng::LoadOutcome got = vng::LoadPasswordFile(vng::fuzz::ScratchFile(), list);
  vng::fuzz::Require(got.result == vng::LoadResult::kLoaded, "a readable file did not load");
  vng::fuzz::Require(got.count == list.entryCount(), "the result's count is not the list's");
  const std::string problem = vng::model::CheckLoadedList(file, list);
  if (!problem.empty()) vng::fuzz::Fail(problem);
  const vng::model::Cut cut = vng::model::CutOf(file);
  vng::fuzz::Require(got.cutAtLine == cut.line && got.unreadBytes == cut.unreadBytes,
                     "the Ctrl-Z report differs from the model");

  // Deletions drawn from the input's own bytes, so the fuzzer steers them.
  const std::vector<vng::model::Piece> pieces = vng::model::Pieces(file);
  std::vector<std::uint8_t> flags(pieces.size());
  for (std::size_t i = 0; i < flags.size(); ++i) {
    flags[i] = list.flags()[i] = size > 0 && (data[(i * 7) % size] >> (i % 8)) & 1;
  }
  for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}}) {
    vng::fuzz::Require(vng::SaveEntries(vng::fuzz::ScratchOutput(), value, list, vng::Durability::kCacheOnly) ==
                           vng::SaveResult::kSaved,
                       "a save failed");
    vng::fuzz::Require(vng::fuzz::ReadFile(vng::fuzz::ScratchOutput()) == vng::model::SavedBytes(pieces, flags, value),
                       "a save differs from the model");
  }
  return 0;
}
