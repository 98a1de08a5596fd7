// Runs one fuzz target over its seeds and over every reproducer kept in
// fuzz/regressions, so a fixed crash stays fixed in every test stage.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzReplay, SeedsAndReproducersPass) {
  const std::filesystem::path root = VNG_FUZZ_DIR;
  std::size_t inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = root / kind / VNG_FUZZ_TARGET;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // A broken invariant aborts with its reason and this file's name.
      std::fprintf(stderr, "replaying %s\n", e.path().string().c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0u) << "no seeds found for " << VNG_FUZZ_TARGET;
}

}  // namespace
