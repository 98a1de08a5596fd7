/*
 * Checks how text reaches its file, first through the writer alone and then through saves of a
 * whole list. A writer goes through Create, Write and Commit in that order, and the target keeps
 * its old bytes up to Commit. The failure tests load a large list first, and one of them limits
 * how much may be written through a test hook. Most tests compare the folder's listing as well as
 * the target's bytes, since a leftover temporary file would show only there.
 */
#include "list/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "list/password_list.h"
#include "list/test_hooks.h"
#include "tests/support/temp_dir.h"

namespace vng {
namespace {

class TextFileTest : public vng_test::TempDirTest {
 protected:
  void TearDown() override {
    // The limit belongs to no writer or list, so it would outlast a test that an ASSERT ended
    // early and fail the saves of later ones.
    test_hooks::FailWritesAfter(std::nullopt);
    TempDirTest::TearDown();
  }
};

TEST_F(TextFileTest, LineEndsAreConvertedAcrossWrites) {
  struct Case {
    LineEnds mode;
    std::vector<std::string> writes;
    std::string file;
  };
  // The first mode puts a CR before every LF, so "C\r\n" becomes "C\r\r\n". The second does so
  // only where no CR comes before, and must remember the last byte between writes: "\r" and then
  // "\n" stay one "\r\n".
  const Case cases[] = {
      {LineEnds::kLfToCrLf, {"AB\n", "C\r\n", "\r", "\n", "D"}, "AB\r\nC\r\r\n\r\r\nD"},
      {LineEnds::kBareLfToCrLf, {"AB\n", "C\r\n", "\r", "\n", "D\r"}, "AB\r\nC\r\n\r\nD\r"},
      {LineEnds::kBareLfToCrLf, {"\n\n", "\r\r\n", "x\ry"}, "\r\n\r\n\r\r\nx\ry"},
      {LineEnds::kBareLfToCrLf, {}, ""},
  };
  for (const Case& c : cases) {
    AtomicTextWriter writer(c.mode);
    ASSERT_TRUE(writer.Create(Path("out.txt")));
    for (const std::string& w : c.writes) writer.Write(w);
    ASSERT_EQ(writer.Commit(), SaveResult::kSaved);
    EXPECT_EQ(Read(Path("out.txt")), c.file);
    EXPECT_EQ(Listing(), std::vector<std::string>{"out.txt"});
  }
}

TEST_F(TextFileTest, CommitReplacesAnExistingTarget) {
  // Longer than the new text, so a target overwritten in place without being cut would show the
  // old tail.
  Write("out.txt", "a much longer old content\r\n");
  AtomicTextWriter writer(LineEnds::kLfToCrLf);
  ASSERT_TRUE(writer.Create(Path("out.txt")));
  writer.Write("NEW\n");
  EXPECT_EQ(Read(Path("out.txt")), "a much longer old content\r\n");  // untouched until Commit
  ASSERT_EQ(writer.Commit(), SaveResult::kSaved);
  EXPECT_EQ(Read(Path("out.txt")), "NEW\r\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.txt"});
}

#ifdef __linux__
// The old target is held open past the rename, so that freeing it can wait
// for another thread: every save lets go of it again.
TEST_F(TextFileTest, ReplacingHoldsNoFileOpenAfterwards) {
  // Listing the folder opens a descriptor of its own, which is counted both before and after and
  // so cancels out.
  auto openFiles = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  Write("out.txt", "OLD\r\n");
  const std::size_t before = openFiles();
  for (int round = 0; round < 20; ++round) {
    AtomicTextWriter writer(LineEnds::kLfToCrLf);
    ASSERT_TRUE(writer.Create(Path("out.txt")));
    writer.Write(std::to_string(round) + "\n");
    ASSERT_EQ(writer.Commit(), SaveResult::kSaved);
    if (round % 2) writer.ReleaseReplaced();  // else the writer's end does it
  }
  // If just one of the two ways of letting go leaked, twenty rounds would leave ten files too
  // many.
  EXPECT_EQ(openFiles(), before);
  EXPECT_EQ(Read(Path("out.txt")), "19\r\n");
}
#endif

TEST_F(TextFileTest, AnAbandonedWriterLeavesNothingBehind) {
  Write("out.txt", "OLD\r\n");
  {
    // The inner block ends the writer without a Commit, so its destructor has run before the
    // checks.
    AtomicTextWriter writer(LineEnds::kLfToCrLf);
    ASSERT_TRUE(writer.Create(Path("out.txt")));
    writer.Write("NEW\n");
  }
  EXPECT_EQ(Read(Path("out.txt")), "OLD\r\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.txt"});
}

class SaveFailureTest : public TextFileTest {
 protected:
  void SetUp() override {
    // The base makes the folder that Write needs below.
    TextFileTest::SetUp();
    std::string file;
    for (int i = 0; i < 100000; ++i) file += "ABCDEFGHIJKLMN\n";  // 1.6 MB out: several buffers
    ASSERT_EQ(LoadPasswordFile(Write("pw.txt", file), list_).result, LoadResult::kLoaded);
  }
  // No flags are set after the load, so saving value 0 writes all 100000 lines, each 15 bytes with
  // its LF and 16 with the added CR.
  PasswordList list_;
};

TEST_F(SaveFailureTest, AFullDiskKeepsTheOldFileByteForByte) {
  // The length is needed: without it the string would stop at the NUL, after 12 of its 15 bytes.
  const std::string old = std::string("OLD\r\ncontent\0\x1A\xFF", 15);
  // All are below the 1600000 bytes of the full save. They stop it at once, inside the first line,
  // after exactly 65536 lines of 16 bytes, and three bytes into the next.
  for (std::uint64_t budget : {0ull, 7ull, 1ull << 20, (1ull << 20) + 3}) {
    SCOPED_TRACE(budget);
    Write("new.txt", old);
    test_hooks::FailWritesAfter(budget);
    EXPECT_EQ(SaveEntries(Path("new.txt"), 0, list_), SaveResult::kWriteFailed);
    test_hooks::FailWritesAfter(std::nullopt);
    EXPECT_EQ(Read(Path("new.txt")), old);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"new.txt", "pw.txt"}));
  }
  // Enough room: the same save goes through.
  test_hooks::FailWritesAfter(100000ull * 16);
  // The limit equals the output's size, so a write that just fits must not count as a failure.
  EXPECT_EQ(SaveEntries(Path("new.txt"), 0, list_), SaveResult::kSaved);
  EXPECT_EQ(Read(Path("new.txt")).size(), 100000u * 16);
}

TEST_F(SaveFailureTest, ATargetThatCannotBeCreatedIsReported) {
  EXPECT_EQ(SaveEntries(Path("missing folder") / "new.txt", 0, list_), SaveResult::kCreateFailed);
  std::filesystem::create_directory(Path("a folder"));
  // A folder in the target's place must be refused, neither replaced nor given a file inside.
  EXPECT_EQ(SaveEntries(Path("a folder"), 0, list_), SaveResult::kCreateFailed);
  EXPECT_TRUE(std::filesystem::is_directory(Path("a folder")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("a folder")));
  // 304 bytes, beyond the 255 that common file systems allow for a name.
  EXPECT_EQ(SaveEntries(Path(std::string(300, 'n') + ".txt"), 0, list_), SaveResult::kCreateFailed);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a folder", "pw.txt"}));
}

TEST_F(SaveFailureTest, AReadOnlyTargetIsNotReplaced) {
  namespace fs = std::filesystem;
  Write("kept.txt", "OLD\r\n");
  // On POSIX systems a rename needs write permission on the folder, not on the file it replaces,
  // so the rename alone would not protect this file.
  fs::permissions(Path("kept.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(SaveEntries(Path("kept.txt"), 0, list_), SaveResult::kCreateFailed);
  // Given back before the folder is removed, since some systems refuse to delete a read-only file.
  fs::permissions(Path("kept.txt"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Read(Path("kept.txt")), "OLD\r\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"kept.txt", "pw.txt"}));
}

TEST_F(SaveFailureTest, ANameAsLongAsAFolderAllowsStillSaves) {
  // 251 and 4 make 255 bytes, the usual limit, so a temporary name made by adding to the target's
  // name would be too long.
  const std::string name = std::string(251, 'n') + ".txt";
  ASSERT_EQ(SaveEntries(Path(name), 0, list_), SaveResult::kSaved);
  EXPECT_EQ(Read(Path(name)).size(), 100000u * 16);
  EXPECT_EQ(Listing(), (std::vector<std::string>{name, "pw.txt"}));
}

}  // namespace
}  // namespace vng
