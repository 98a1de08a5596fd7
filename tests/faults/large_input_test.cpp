// Password files of gigabytes, written at test time into a temporary folder:
// they load within memory bounds or are refused with table-failed, never a
// crash. Labelled "large": the sanitizer stage leaves them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "filter/ng_filter.h"
#include "list/password_list.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

// The process's resident and peak resident memory, in bytes (0 where the
// system does not say).
std::uint64_t MemoryFigure(const char* key) {
#ifdef __linux__
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size())) * 1024;
  }
#else
  (void)key;
#endif
  return 0;
}

class LargeInputTest : public vng_test::TempDirTest {
 protected:
  // Writes `bytes` bytes made of `unit` repeated, then `tail`, in 1 MB
  // blocks. False (with a reason) when the disk lacks the room.
  bool WriteLarge(const std::filesystem::path& path, const std::string& unit, std::uint64_t bytes,
                  const std::string& tail, std::string& why) {
    std::error_code ec;
    const auto space = std::filesystem::space(dir_, ec);
    const std::uint64_t need = bytes + tail.size() + (std::uint64_t{512} << 20);
    if (ec || space.available < need) {
      why = "the disk has " + std::to_string(ec ? 0 : space.available >> 20) + " MB free, the test needs " +
            std::to_string(need >> 20) + " MB";
      return false;
    }
    std::string block;
    while (block.size() < (std::size_t{1} << 20)) block += unit;
    block.resize((std::size_t{1} << 20) / unit.size() * unit.size());
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
      why = "cannot create the large file";
      return false;
    }
    bool ok = true;
    for (std::uint64_t left = bytes; ok && left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      ok = std::fwrite(block.data(), 1, n, f) == n;
      left -= n;
    }
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) why = "the large file could not be written";
    return ok;
  }
};

// 2 GiB of fourteen-character passwords with CR LF: 134 217 728 of them and
// one more at the end that a pass can find.
TEST_F(LargeInputTest, TwoGigabyteFileLoadsWithinBoundsOrIsRefused) {
  const std::uint64_t lines = std::uint64_t{1} << 27;
  const std::filesystem::path path = Path("2g.txt");
  std::string why;
  if (!WriteLarge(path, "ABCDEFGHIJKLMN\r\n", lines * 16, "ZZZZZZZZZZZZZZ\r\n", why)) GTEST_SKIP() << why;

  PasswordList list;
  const std::uint64_t before = MemoryFigure("VmRSS");
  const LoadOutcome got = LoadPasswordFile(path, list);
  std::filesystem::remove(path);
  if (got.result == LoadResult::kTableFailed) {
    EXPECT_FALSE(list.loaded());
    EXPECT_EQ(list.entryCount(), 0u);
    GTEST_SKIP() << "refused with table-failed: not enough memory for the list here";
  }
  ASSERT_EQ(got.result, LoadResult::kLoaded);
  ASSERT_EQ(got.count, lines + 1);
  EXPECT_EQ(list.entry(0), "ABCDEFGHIJKLMN\n");
  EXPECT_EQ(list.entry(got.count - 1), "ZZZZZZZZZZZZZZ\n");
  EXPECT_EQ(list.entry(got.count), kEndMarker);
  // The list costs its slots and flags; the file is not held in memory too.
  const std::uint64_t bound = (lines + 2) * (kSlotSize + 1) + (std::uint64_t{256} << 20);
  if (const std::uint64_t peak = MemoryFigure("VmHWM")) {
    EXPECT_LE(peak, before + bound);
  }

  NgLog log;
  std::uint32_t deleted = 0;
  const FilterOutcome pass = RunNgFilter("ZZZZ", deleted, list, log);
  EXPECT_EQ(pass.result, FilterResult::kRan);
  EXPECT_EQ(deleted, 1u);
  EXPECT_EQ(list.flag(got.count - 1), 1);
}

// 2^32 + 1 LF bytes: one entry each, more than a 32-bit count can hold.
TEST_F(LargeInputTest, MoreEntriesThanAThirtyTwoBitCountIsRefused) {
  const std::uint64_t bytes = (std::uint64_t{1} << 32) + 1;
  const std::filesystem::path path = Path("4g.txt");
  std::string why;
  if (!WriteLarge(path, "\n", bytes, "", why)) GTEST_SKIP() << why;

  PasswordList list;
  ASSERT_EQ(LoadPasswordFile(Write("old.txt", "OLD\n"), list).result, LoadResult::kLoaded);
  const std::uint64_t before = MemoryFigure("VmHWM");
  const LoadOutcome got = LoadPasswordFile(path, list);
  std::filesystem::remove(path);
  EXPECT_EQ(got.result, LoadResult::kTableFailed);
  EXPECT_FALSE(list.loaded());
  EXPECT_EQ(list.entryCount(), 0u);
  // Refused after counting, before any table was allocated.
  if (const std::uint64_t peak = MemoryFigure("VmHWM")) {
    // Compared as a sum: the kernel's figure has been seen a few KB below the earlier one.
    EXPECT_LE(peak, before + (std::uint64_t{64} << 20));
  }
}

}  // namespace
}  // namespace vng
