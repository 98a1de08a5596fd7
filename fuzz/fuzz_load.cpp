// The loader on arbitrary file bytes: the list must hold exactly the entries
// the text-mode read rule gives, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "faults/load_model.h"
#include "fuzz_common.h"
#include "list/password_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vng::fuzz::ScratchRemover remover;
  static vng::PasswordList list;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vng::fuzz::WriteScratch(bytes);
  const vng::LoadOutcome got = vng::LoadPasswordFile(vng::fuzz::ScratchFile(), list);
  vng::fuzz::Require(got.result == vng::LoadResult::kLoaded, "a readable file did not load");
  vng::fuzz::Require(got.count == list.entryCount(), "the result's count is not the list's");
  const std::string problem = vng::model::CheckLoadedList(bytes, list);
  if (!problem.empty()) vng::fuzz::Fail(problem);
  return 0;
}
