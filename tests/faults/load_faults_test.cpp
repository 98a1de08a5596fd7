// Password files that cannot be opened, that change while they are read,
// and files of bytes nobody would call passwords.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/fault_env.h"
#include "tests/faults/load_model.h"
#include "list/password_list.h"
#include "list/test_hooks.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vng {
namespace {

std::vector<std::string> EntriesOf(const PasswordList& list) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < list.entryCount(); ++i) out.emplace_back(list.entry(i));
  return out;
}

class LoadFaultTest : public vng_test::TempDirTest {
 protected:
  void TearDown() override {
    fault_env::ClearProtection(dir_);
    TempDirTest::TearDown();
  }

  // A list the failed loads must leave alone: entries, a deleted flag, count.
  void LoadOldList() {
    ASSERT_EQ(LoadPasswordFile(Write("old.txt", "OLD1\nOLD2\nOLD3\n"), list_).result, LoadResult::kLoaded);
    list_.flags()[1] = 1;
  }
  void ExpectOldList() const {
    EXPECT_TRUE(list_.loaded());
    EXPECT_EQ(EntriesOf(list_), (std::vector<std::string>{"OLD1\n", "OLD2\n", "OLD3\n"}));
    EXPECT_EQ(list_.flag(0), 0);
    EXPECT_EQ(list_.flag(1), 1);
    EXPECT_EQ(list_.flag(3), 0);
  }

  PasswordList list_;
};

TEST_F(LoadFaultTest, FilesThatCannotBeOpenedLeaveTheOldList) {
  LoadOldList();
  std::filesystem::create_directory(Path("a folder"));
  Write("plain.txt", "AB\n");
  const std::filesystem::path deleted = Write("deleted.txt", "NEW\n");
  std::filesystem::remove(deleted);  // chosen in the dialog, gone before the read
  const std::filesystem::path cases[] = {
      Path("a folder"), Path("missing.txt"), deleted, Path("plain.txt") / "inner.txt", std::filesystem::path(),
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(fault_env::Utf8(path));
    const LoadOutcome got = LoadPasswordFile(path, list_);
    EXPECT_EQ(got.result, LoadResult::kOpenedFailed);
    ExpectOldList();
  }
}

#ifndef _WIN32
// A file its reader may not read. Root reads anything, so there the load
// runs in a child process that has given up root.
TEST_F(LoadFaultTest, AnUnreadableFileLeavesTheOldList) {
  LoadOldList();
  const std::filesystem::path secret = Write("secret.txt", "NEW\n");
  std::filesystem::permissions(secret, std::filesystem::perms::none);
  std::filesystem::permissions(dir_, std::filesystem::perms::all);  // others may look inside
  if (::geteuid() != 0) {
    EXPECT_EQ(LoadPasswordFile(secret, list_).result, LoadResult::kOpenedFailed);
    ExpectOldList();
    return;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    const LoadOutcome got = LoadPasswordFile(secret, list_);
    const bool oldKept = list_.loaded() && list_.entryCount() == 3 && list_.entry(0) == "OLD1\n" &&
                         list_.flag(1) == 1;
    ::_exit(got.result == LoadResult::kOpenedFailed ? (oldKept ? 0 : 11) : 10);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 90) << "could not give up root in the child";
  EXPECT_NE(WEXITSTATUS(status), 10) << "the unreadable file was read";
  EXPECT_NE(WEXITSTATUS(status), 11) << "the old list was touched";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

#ifdef _WIN32
// Another program holds the file open with no sharing.
TEST_F(LoadFaultTest, AFileLockedByAnotherProgramLeavesTheOldList) {
  LoadOldList();
  const std::filesystem::path locked = Write("locked.txt", "NEW\n");
  ASSERT_EQ(fault_env::MakeUnreplaceable(locked), "");
  EXPECT_EQ(LoadPasswordFile(locked, list_).result, LoadResult::kOpenedFailed);
  fault_env::ClearProtection(dir_);
  ExpectOldList();
}
#endif

// The loader reads the file in blocks on several threads. These change the
// file through a handle of their own while it is read.
class ChangingFileTest : public LoadFaultTest {
 protected:
  void SetUp() override {
    LoadFaultTest::SetUp();
    for (int i = 0; i < 600000; ++i) original_ += "ABCDEFGHIJ" + std::to_string(1000 + i % 9000) + "\r\n";
    path_ = Write("pw.txt", original_);  // about 10 MB: several progress reports a pass
    want_ = model::VisibleEntries(original_);
  }

  // Runs change once, before the first read at or past a quarter of the
  // file: everything from there on is read after the change.
  LoadOutcome LoadWhileChanging(const std::function<void()>& change) {
    bool changed = false;
    test_hooks::OnRead([&](std::uint64_t offset) {
      if (!changed && offset >= original_.size() / 4) {
        changed = true;
        change();
      }
    });
    const LoadOutcome got = LoadPasswordFile(path_, list_);
    test_hooks::OnRead({});
    EXPECT_TRUE(changed) << "nothing was read past a quarter of the file";
    return got;
  }

  // Every entry is a well-formed entry of its own: 1 to 15 bytes stored, LF
  // only at the end, NUL padding, and the end marker after the last.
  void ExpectWellFormed() const {
    ASSERT_TRUE(list_.loaded());
    for (std::uint32_t i = 0; i < list_.entryCount(); ++i) {
      const std::string_view e = list_.entry(i);
      ASSERT_LE(e.size(), kMaxEntryBytes) << i;
      const auto lf = e.find('\n');
      ASSERT_TRUE(lf == std::string_view::npos || lf + 1 == e.size()) << i;
      ASSERT_EQ(list_.flag(i), 0) << i;
    }
    EXPECT_EQ(list_.entry(list_.entryCount()), kEndMarker);
    EXPECT_EQ(list_.flag(list_.entryCount()), 0);
  }

  std::string original_;
  std::filesystem::path path_;
  std::vector<std::string> want_;
};

TEST_F(ChangingFileTest, TruncatedWhileReadingGivesAPrefixOfTheFile) {
  const LoadOutcome got = LoadWhileChanging([&] { std::filesystem::resize_file(path_, original_.size() / 3); });
  ASSERT_EQ(got.result, LoadResult::kLoaded);
  ExpectWellFormed();
  ASSERT_GT(got.count, 0u);
  ASSERT_LT(got.count, want_.size());
  for (std::uint32_t i = 0; i + 1 < got.count; ++i) ASSERT_EQ(list_.entry(i), want_[i]) << i;
  // The last entry may be a line cut short by the truncation, perhaps
  // right after the CR of its CR LF.
  std::string last(list_.entry(got.count - 1));
  if (!last.empty() && last.back() == '\r') last.back() = '\n';
  EXPECT_EQ(want_[got.count - 1].rfind(last, 0), 0u) << last;
}

// Overwritten in place with only LF bytes: the same length now holds about
// sixteen times the entries, one a byte, and none may land past the table
// sized from the file's length.
TEST_F(ChangingFileTest, RewrittenDenserWhileReadingStaysInItsBlock) {
  const LoadOutcome got = LoadWhileChanging([&] {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    const std::string lfs(original_.size(), '\n');
    f.write(lfs.data(), static_cast<std::streamsize>(lfs.size()));
  });
  ASSERT_EQ(got.result, LoadResult::kLoaded);
  ExpectWellFormed();
  EXPECT_GT(got.count, want_.size());
  EXPECT_LE(got.count, original_.size());
  EXPECT_EQ(list_.entry(got.count - 1), "\n");  // the rewrite was read
}

TEST_F(ChangingFileTest, ReplacedWhileReadingLoadsWhatWasOpened) {
  const std::filesystem::path other = Write("other.txt", std::string(original_.size() * 2, 'X'));
  const LoadOutcome got = LoadWhileChanging([&] {
    std::error_code ec;  // Windows refuses to replace an open file; that is fine too
    std::filesystem::rename(other, path_, ec);
  });
  ASSERT_EQ(got.result, LoadResult::kLoaded);
  ExpectWellFormed();
  EXPECT_EQ(EntriesOf(list_), want_);
#ifndef _WIN32
  EXPECT_EQ(Read(path_).size(), original_.size() * 2);  // the replacement did happen
#endif
}

// Files of one kind of odd byte, and random binary.
TEST_F(LoadFaultTest, OddBytesLoadAsTheReadRuleSays) {
  std::mt19937 rng(20261222);
  std::string random(1 << 20, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"only CR", std::string(100, '\r'), 7},
      {"only LF", std::string(100, '\n'), 100},
      {"only Ctrl-Z", std::string(100, '\x1A'), 0},
      {"only NUL", std::string(100, '\0'), 7},
      {"CR CR LF", "\r\r\n\r\r\n", 2},
      {"CR then Ctrl-Z", "AB\r\x1A\nCD\n", 1},
      {"random binary", random, static_cast<std::uint32_t>(model::VisibleEntries(random).size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadOutcome got = LoadPasswordFile(Write("odd.txt", c.bytes), list_);
    ASSERT_EQ(got.result, LoadResult::kLoaded);
    EXPECT_EQ(got.count, c.count);
    EXPECT_EQ(model::CheckLoadedList(c.bytes, list_), "");
  }
}

}  // namespace
}  // namespace vng
