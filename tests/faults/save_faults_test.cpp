// Saves that meet a full disk, a target they may not replace, or an awkward
// name: the old file stays byte for byte and no temporary file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filter/ng_filter.h"
#include "list/password_list.h"
#include "list/test_hooks.h"
#include "list/text_file.h"
#include "tests/faults/fault_env.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

// Bytes no save of ours would write: CR alone, NUL, Ctrl-Z, a high byte.
const std::string kOldBytes("OLD\r\nfile\0\x1A\xFF\r", 14);

struct Saver {
  const char* name;
  std::function<SaveResult(const std::filesystem::path&, const PasswordList&, const NgLog&)> save;
};

const Saver kSavers[] = {
    {"NEW-PW", [](const auto& p, const auto& list, const auto&) { return SaveEntries(p, 0, list); }},
    {"HAZURE", [](const auto& p, const auto& list, const auto&) { return SaveEntries(p, 1, list); }},
    {"NGLOG", [](const auto& p, const auto&, const auto& log) { return SaveNgLog(p, log); }},
};

class SaveFaultTest : public vng_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // About 3 MB for each save: more than one write buffer, more than the
    // small file system below can take.
    std::string file;
    for (int i = 0; i < 200000; ++i) file += "ABCDEFGHIJKL" + std::to_string(i % 10) + "Z\n";
    ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list_).result, LoadResult::kLoaded);
    for (std::uint32_t i = 0; i < list_.entryCount(); i += 2) list_.flags()[i] = 1;
    std::string ng;
    for (int i = 0; i < 200000; ++i) ng += "3,ABC\r\nZZ\n";
    log_.Append(ng);
  }
  void TearDown() override {
    test_hooks::FailWritesAfter(std::nullopt);
    test_hooks::OnSaveStep({});
    TempDirTest::TearDown();
  }

  // The folder holds exactly these names: nothing temporary is left over.
  static void ExpectOnly(const std::filesystem::path& dir, std::vector<std::string> names) {
    std::vector<std::string> have;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const auto u8 = e.path().filename().u8string();
      have.emplace_back(u8.begin(), u8.end());
    }
    std::sort(have.begin(), have.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(have, names);
  }

  PasswordList list_;
  NgLog log_;
};

// The write seam: the disk fills after a given number of bytes, at the
// start, inside a buffer, right at a buffer's end and one byte short.
TEST_F(SaveFaultTest, DiskFullAtAnyPointKeepsTheOldFile) {
  for (const Saver& saver : kSavers) {
    Write("out.txt", "");
    ASSERT_EQ(saver.save(Path("out.txt"), list_, log_), SaveResult::kSaved);
    const std::uint64_t full = Read(Path("out.txt")).size();
    ASSERT_GT(full, (1u << 20) + 1) << saver.name;
    for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1} << 20,
                                 (std::uint64_t{1} << 20) - 1, full - 1}) {
      SCOPED_TRACE(std::string(saver.name) + " after " + std::to_string(budget) + " bytes");
      Write("out.txt", kOldBytes);
      test_hooks::FailWritesAfter(budget);
      EXPECT_EQ(saver.save(Path("out.txt"), list_, log_), SaveResult::kWriteFailed);
      test_hooks::FailWritesAfter(std::nullopt);
      EXPECT_EQ(Read(Path("out.txt")), kOldBytes);
      ExpectOnly(dir_, {"out.txt", "pw.txt"});
    }
    // Room for exactly the file: it goes through.
    test_hooks::FailWritesAfter(full);
    EXPECT_EQ(saver.save(Path("out.txt"), list_, log_), SaveResult::kSaved) << saver.name;
    test_hooks::FailWritesAfter(std::nullopt);
    EXPECT_EQ(Read(Path("out.txt")).size(), full) << saver.name;
  }
}

// The durable replace, seen through the step seam: the data is flushed
// before the rename makes it the target, and the folder after it. A flush
// or a rename that fails leaves the old file byte for byte.
TEST_F(SaveFaultTest, TheReplaceIsDurableAndAFailedFlushKeepsTheOldFile) {
  using test_hooks::SaveStep;
#ifdef _WIN32
  const std::vector<SaveStep> order = {SaveStep::kFlushData, SaveStep::kRename};  // the move writes through
#else
  const std::vector<SaveStep> order = {SaveStep::kFlushData, SaveStep::kRename, SaveStep::kFlushFolder};
#endif
  for (const Saver& saver : kSavers) {
    SCOPED_TRACE(saver.name);
    std::vector<SaveStep> steps;
    test_hooks::OnSaveStep([&](SaveStep step) {
      steps.push_back(step);
      if (step == SaveStep::kRename) {
        EXPECT_EQ(Read(Path("out.txt")), kOldBytes) << "replaced before the rename";
      }
      return true;
    });
    Write("out.txt", kOldBytes);
    ASSERT_EQ(saver.save(Path("out.txt"), list_, log_), SaveResult::kSaved);
    EXPECT_EQ(steps, order);
    EXPECT_NE(Read(Path("out.txt")), kOldBytes);
    const std::string saved = Read(Path("out.txt"));

    for (SaveStep failing : {SaveStep::kFlushData, SaveStep::kRename}) {
      SCOPED_TRACE(static_cast<int>(failing));
      steps.clear();
      Write("out.txt", kOldBytes);
      test_hooks::OnSaveStep([&](SaveStep step) {
        steps.push_back(step);
        return step != failing;
      });
      EXPECT_EQ(saver.save(Path("out.txt"), list_, log_), SaveResult::kWriteFailed);
      EXPECT_EQ(Read(Path("out.txt")), kOldBytes);
      ExpectOnly(dir_, {"out.txt", "pw.txt"});
      EXPECT_EQ(steps.back(), failing) << "went on past a failed step";
    }

    // Once renamed, the new file is the target: a folder that cannot be
    // flushed does not make the save a failure.
    test_hooks::OnSaveStep([](SaveStep step) { return step != SaveStep::kFlushFolder; });
    Write("out.txt", kOldBytes);
    EXPECT_EQ(saver.save(Path("out.txt"), list_, log_), SaveResult::kSaved);
    EXPECT_EQ(Read(Path("out.txt")), saved);
    test_hooks::OnSaveStep({});
  }

  // Without durability only the rename is left.
  std::vector<SaveStep> steps;
  test_hooks::OnSaveStep([&](SaveStep step) {
    steps.push_back(step);
    return true;
  });
  EXPECT_EQ(SaveEntries(Path("scratch.txt"), 0, list_, Durability::kCacheOnly), SaveResult::kSaved);
  EXPECT_EQ(steps, std::vector<SaveStep>{SaveStep::kRename});
}

// A durable file large enough to be flushed while it is still written: the
// early flushes all come before the last one, the file is whole, and an
// early flush that fails fails the save and keeps the old file (its error
// need not show again in the last flush).
TEST_F(SaveFaultTest, AFailedFlushWhileWritingFailsTheSave) {
  using test_hooks::SaveStep;
  std::string file;
  for (int i = 0; i < 1200000; ++i) file += "ABCDEFGHIJKLM" + std::to_string(i % 10) + "\n";
  PasswordList big;
  ASSERT_EQ(LoadPasswordFile(Write("big.txt", file), big).result, LoadResult::kLoaded);
  NgLog log;
  for (int i = 0; i < 1200000; ++i) log.Append("ABCDEFGHIJKLMN");
  const Saver savers[] = {kSavers[0], kSavers[2]};  // positioned writes, and sequential ones
  for (const Saver& saver : savers) {
    SCOPED_TRACE(saver.name);
    ASSERT_EQ(saver.save(Path("want.txt"), big, log), SaveResult::kSaved);
    const std::string want = Read(Path("want.txt"));
    ASSERT_GT(want.size(), std::size_t{16} << 20);
    std::filesystem::remove(Path("want.txt"));

    std::mutex mutex;
    std::vector<SaveStep> steps;
    test_hooks::OnSaveStep([&](SaveStep step) {
      std::lock_guard lock(mutex);
      steps.push_back(step);
      return true;
    });
    Write("out.txt", kOldBytes);
    ASSERT_EQ(saver.save(Path("out.txt"), big, log), SaveResult::kSaved);
    EXPECT_EQ(Read(Path("out.txt")), want);
    const auto last = std::find(steps.begin(), steps.end(), SaveStep::kFlushData);
    ASSERT_NE(last, steps.end());
    EXPECT_GE(std::count(steps.begin(), last, SaveStep::kFlushWhileWriting), 1);
    EXPECT_EQ(std::count(last, steps.end(), SaveStep::kFlushWhileWriting), 0);

    test_hooks::OnSaveStep([](SaveStep step) { return step != SaveStep::kFlushWhileWriting; });
    Write("out.txt", kOldBytes);
    EXPECT_EQ(saver.save(Path("out.txt"), big, log), SaveResult::kWriteFailed);
    test_hooks::OnSaveStep({});
    EXPECT_EQ(Read(Path("out.txt")), kOldBytes);
    ExpectOnly(dir_, {"big.txt", "out.txt", "pw.txt"});
  }
}

// NEW-PW and HAZURE saved together: the same steps as two saves one after
// the other, and a failure in the first leaves the second as it was.
TEST_F(SaveFaultTest, TwoFilesTogetherStopAtTheFirstFailure) {
  using test_hooks::SaveStep;
  const EntryFile both[] = {{Path("new.txt"), 0}, {Path("haz.txt"), 1}};
  std::vector<SaveStep> one = {SaveStep::kFlushData, SaveStep::kRename};
#ifndef _WIN32
  one.push_back(SaveStep::kFlushFolder);
#endif
  std::vector<SaveStep> two = one;
  two.insert(two.end(), one.begin(), one.end());
  std::vector<SaveStep> steps;
  test_hooks::OnSaveStep([&](SaveStep step) {
    steps.push_back(step);
    return true;
  });
  ASSERT_EQ(SaveEntryFiles(both, list_), (std::vector<SaveResult>{SaveResult::kSaved, SaveResult::kSaved}));
  EXPECT_EQ(steps, two);
  const std::string newBytes = Read(Path("new.txt"));
  const std::string hazBytes = Read(Path("haz.txt"));
  ASSERT_GT(newBytes.size(), 1u << 20);

  struct Case {
    const char* name;
    std::size_t failingStep;  // in two; past its end: none
    std::uint64_t diskBytes;  // 0: no limit
    std::vector<SaveResult> want;
  };
  const std::uint64_t newSize = newBytes.size();
  const Case cases[] = {
      {"first flush", 0, 0, {SaveResult::kWriteFailed}},
      {"first rename", 1, 0, {SaveResult::kWriteFailed}},
      {"second flush", one.size(), 0, {SaveResult::kSaved, SaveResult::kWriteFailed}},
      {"second rename", one.size() + 1, 0, {SaveResult::kSaved, SaveResult::kWriteFailed}},
      {"disk full in the first", two.size(), newSize - 1, {SaveResult::kWriteFailed}},
      // The first file has the room first, as if written before the second.
      {"disk full in the second", two.size(), newSize + 10, {SaveResult::kSaved, SaveResult::kWriteFailed}},
      // However the two files' writes went side by side, the room the second
      // took comes back to the first.
      {"room for the first alone", two.size(), newSize, {SaveResult::kSaved, SaveResult::kWriteFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("new.txt", kOldBytes);
    Write("haz.txt", kOldBytes);
    std::size_t at = 0;
    test_hooks::OnSaveStep([&](SaveStep) { return at++ != c.failingStep; });
    if (c.diskBytes) test_hooks::FailWritesAfter(c.diskBytes);
    EXPECT_EQ(SaveEntryFiles(both, list_), c.want);
    test_hooks::FailWritesAfter(std::nullopt);
    EXPECT_EQ(Read(Path("new.txt")), c.want[0] == SaveResult::kSaved ? newBytes : kOldBytes);
    EXPECT_EQ(Read(Path("haz.txt")), kOldBytes);
    ExpectOnly(dir_, {"haz.txt", "new.txt", "pw.txt"});
  }

  // The second cannot be made at all: the first is still saved.
  test_hooks::OnSaveStep({});
  Write("new.txt", kOldBytes);
  const EntryFile toAFolder[] = {{Path("new.txt"), 0}, {dir_, 1}};
  EXPECT_EQ(SaveEntryFiles(toAFolder, list_), (std::vector<SaveResult>{SaveResult::kSaved, SaveResult::kCreateFailed}));
  EXPECT_EQ(Read(Path("new.txt")), newBytes);
  EXPECT_NE(hazBytes, newBytes);
}

// A real file system of 256 KiB that fills up while the save writes.
TEST_F(SaveFaultTest, ARealFullFileSystemKeepsTheOldFile) {
  const std::filesystem::path small = Path("small");
  std::filesystem::create_directory(small);
  const fault_env::SmallFileSystem fs(small, 256 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << fs.why();
  const std::filesystem::path target = small / "out.txt";
  WriteAt(target, kOldBytes);
  const std::uint64_t freeBefore = fs.freeBytes();
  for (const Saver& saver : kSavers) {
    SCOPED_TRACE(saver.name);
    EXPECT_EQ(saver.save(target, list_, log_), SaveResult::kWriteFailed);
    EXPECT_EQ(Read(target), kOldBytes);
    ExpectOnly(small, {"out.txt"});
    EXPECT_EQ(fs.freeBytes(), freeBefore);
  }
  // The same file system takes a save that fits.
  PasswordList few;
  ASSERT_EQ(LoadPasswordFile(Write("few.txt", "AB\nCD\n"), few).result, LoadResult::kLoaded);
  EXPECT_EQ(SaveEntries(target, 0, few), SaveResult::kSaved);
  EXPECT_EQ(Read(target), "AB\r\nCD\r\n");
  ExpectOnly(small, {"out.txt"});
}

// Targets the system will not let us create or replace. Permissions alone
// do not stop root, so there the read-only folder and the target that may
// not be replaced are made with the immutable attribute.
struct BlockedTarget {
  const char* name;
  // Makes the files in the case's folder and returns the target.
  std::filesystem::path (*arrange)(const std::filesystem::path& dir);
  // Blocks the target; empty, or why this machine cannot.
  std::string (*block)(const std::filesystem::path& dir, const std::filesystem::path& target);
  SaveResult want;
};

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const BlockedTarget kBlockedTargets[] = {
    {"TargetIsAFolder",
     [](const std::filesystem::path& dir) {
       std::filesystem::create_directory(dir / "folder");
       WriteFile(dir / "folder" / "inside.txt", kOldBytes);
       return dir / "folder";
     },
     [](const std::filesystem::path&, const std::filesystem::path&) { return std::string(); },
     SaveResult::kCreateFailed},
    {"ParentIsARegularFile",
     [](const std::filesystem::path& dir) {
       WriteFile(dir / "plain.txt", kOldBytes);
       return dir / "plain.txt" / "out.txt";
     },
     [](const std::filesystem::path&, const std::filesystem::path&) { return std::string(); },
     SaveResult::kCreateFailed},
    {"FolderIsReadOnly",
     [](const std::filesystem::path& dir) {
       WriteFile(dir / "out.txt", kOldBytes);
       return dir / "out.txt";
     },
     [](const std::filesystem::path& dir, const std::filesystem::path&) {
       return fault_env::MakeReadOnlyFolder(dir);
     },
     SaveResult::kCreateFailed},
    {"TargetIsLocked",
     [](const std::filesystem::path& dir) {
       WriteFile(dir / "out.txt", kOldBytes);
       return dir / "out.txt";
     },
     [](const std::filesystem::path&, const std::filesystem::path& target) {
       return fault_env::MakeUnreplaceable(target);
     },
     SaveResult::kWriteFailed},
};

void PrintTo(const BlockedTarget& c, std::ostream* os) { *os << c.name; }

class BlockedTargetTest : public SaveFaultTest, public ::testing::WithParamInterface<BlockedTarget> {
 protected:
  void TearDown() override {
    fault_env::ClearProtection(dir_);
    SaveFaultTest::TearDown();
  }
};

TEST_P(BlockedTargetTest, KeepsWhatWasThere) {
  const BlockedTarget& c = GetParam();
  for (const Saver& saver : kSavers) {
    SCOPED_TRACE(saver.name);
    const std::filesystem::path dir = Path(std::string("case-") + saver.name);
    std::filesystem::create_directory(dir);
    const std::filesystem::path target = c.arrange(dir);
    const auto before = fault_env::Snapshot(dir);
    const std::string cannot = c.block(dir, target);
    if (!cannot.empty()) GTEST_SKIP() << cannot;
    const SaveResult got = saver.save(target, list_, log_);
    fault_env::ClearProtection(dir);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(fault_env::Snapshot(dir), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BlockedTargetTest, ::testing::ValuesIn(kBlockedTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// Names the system code page cannot spell, a name as long as a folder entry
// may be, and a path past the old 260-character limit.
TEST_F(SaveFaultTest, AwkwardNamesSaveAndLoadBack) {
  std::filesystem::path deep = Path("deep");
  while (deep.u8string().size() <= 300) deep /= std::u8string(40, u8'd');
  const std::filesystem::path targets[] = {
      Path("cp") / u8"한국어_😀_ßø.txt",
      Path("long") / (std::string(251, 'n') + ".txt"),
      deep / u8"長いパス.txt",
  };
  for (const std::filesystem::path& target : targets) {
    const std::string name = fault_env::Utf8(target.filename());
    SCOPED_TRACE(name.substr(0, 60) + " in a path of " + std::to_string(target.u8string().size()) + " bytes");
    std::filesystem::create_directories(target.parent_path());
    WriteAt(target, kOldBytes);
    const SaveResult got = SaveEntries(target, 0, list_);
#ifdef _WIN32
    // Without long-path support Windows may refuse the long path; the old
    // file must then be as it was. (Folders that long are not listed
    // reliably there, so the leftover check is left to the native run.)
    if (got != SaveResult::kSaved && target.native().size() >= 260) {
      EXPECT_EQ(got, SaveResult::kCreateFailed);
      EXPECT_EQ(Read(target), kOldBytes);
      continue;
    }
#endif
    EXPECT_EQ(got, SaveResult::kSaved);
    if (got != SaveResult::kSaved) continue;
    if (target.native().size() < 260) ExpectOnly(target.parent_path(), {name});
    PasswordList back;
    ASSERT_EQ(LoadPasswordFile(target, back).result, LoadResult::kLoaded);
    ASSERT_EQ(back.entryCount(), list_.entryCount() / 2);
    EXPECT_EQ(back.entry(0), list_.entry(1));
  }
}

}  // namespace
}  // namespace vng
