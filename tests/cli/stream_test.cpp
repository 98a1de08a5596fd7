// --stream against the command that loads the whole list: the same files,
// standard output and standard error on generated inputs whose blocks are
// cut at every kind of place, and the same failures.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string_view>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cli/batch.h"
#include "tests/cli/batch_fixture.h"

namespace vng {
namespace {

// Lines of every shape the loader treats apart, with the bytes a block cut
// must not break: CR LF pairs, double-byte characters, NULs, Ctrl-Z.
std::string GeneratedList(std::mt19937& random, std::size_t lines) {
  static const std::vector<std::string> kBits = {"S", "E", "X", "A", "1", "7", "Q", "\x82\xA0", "\x83\x41",
                                                 std::string(1, '\0'), "\r", "."};
  std::string file;
  for (std::size_t i = 0; i < lines; ++i) {
    std::size_t length;
    switch (random() % 8) {
      case 0: length = 0; break;
      case 1: length = 15; break;
      case 2: length = 16 + random() % 40; break;
      case 3: length = 1 + random() % 13; break;
      default: length = 14; break;
    }
    std::string line;
    while (line.size() < length) {
      line += kBits[random() % 100 < 85 ? random() % 7 : 7 + random() % (kBits.size() - 7)];
    }
    line.resize(length);
    if (random() % 300 == 0) line += '\x1A';
    file += line;
    if (i + 1 < lines || random() % 2) file += random() % 3 ? "\r\n" : "\n";
  }
  return file;
}

class StreamTest : public BatchTest {
 protected:
  // Every file the run wrote, in order, with their names.
  std::string Outputs() {
    std::string all;
    for (const char* name : {"new.txt", "haz.txt", "log.txt", "stats.tsv"}) {
      all += name;
      all += Exists(name) ? ":" : " missing";
      if (Exists(name)) all += Read(name);
      all += '\n';
      fs::remove(dir_ / name);
    }
    return all;
  }
};

TEST_F(StreamTest, SameBytesAsTheInMemoryCommandWhereverTheBlocksAreCut) {
  std::mt19937 random(314);
  const std::vector<std::string> passes = {"-e", "SEX\nnn\n3,A\n\x82\xA0", "-e", "", "-e", "Q\r\n..\r\n", "-e", "E"};
  for (int round = 0; round < 16; ++round) {
    // Narrow blocks cut lines, pieces, CR LF pairs and double-byte
    // characters at every offset over the rounds; one wide block takes it all.
    std::vector<std::size_t> blocks = {1u << 18};
    for (int k = 0; k < 8; ++k) blocks.push_back(16 + random() % 50);
    Write("pw.txt", GeneratedList(random, 1 + random() % 150));
    std::vector<std::string> args = {"@pw.txt"};
    args.insert(args.end(), passes.begin(), passes.end());
    for (const char* o : {"--new-pw", "@new.txt", "--hazure", "@haz.txt", "--nglog", "@log.txt"}) args.push_back(o);
    args.push_back("--stats");
    args.push_back(round % 2 ? "-" : "@stats.tsv");
    if (round % 3 == 2) args.push_back("--look-alike");
    BatchSettings quick;
    quick.durability = Durability::kCacheOnly;  // thousands of saves here
    const Outcome want = RunWith(args, quick);
    ASSERT_EQ(want.code, kExitOk) << want.err;
    const std::string wantFiles = Outputs();

    args.push_back("--stream");
    for (const std::size_t b : blocks) {
      SCOPED_TRACE("round " + std::to_string(round) + ", blocks of " + std::to_string(b));
      BatchSettings settings = quick;
      settings.streamBlockBytes = b;
      settings.threads = 1 + b % 4;
      const Outcome got = RunWith(args, settings);
      EXPECT_EQ(got.code, want.code);
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.err, want.err);
      EXPECT_EQ(Outputs(), wantFiles);
      if (HasFailure()) return;
    }
  }
}

// "-" reads standard input and --new-pw - writes standard output, the
// counts then going to standard error.
TEST_F(StreamTest, StandardInputAndOutput) {
  std::mt19937 random(8);
  std::string list = GeneratedList(random, 400);
  std::erase(list, '\x1A');  // the Ctrl-Z notice names the file, which differs here
  Write("pw.txt", list);
  const Outcome want = RunWith({"@pw.txt", "-e", "SEX\r\n7", "--new-pw", "@new.txt", "--hazure", "@haz.txt"});
  ASSERT_EQ(want.code, kExitOk) << want.err;
  const std::string wantNew = Read("new.txt"), wantHaz = Read("haz.txt");

  std::FILE* in = std::fopen(Path("pw.txt").string().c_str(), "rb");
  ASSERT_NE(in, nullptr);
  BatchSettings settings;
  settings.standardInput = in;
  settings.streamBlockBytes = 100;
  const Outcome got = RunWith({"--stream", "-", "-e", "SEX\r\n7", "--new-pw", "-", "--hazure", "@haz2.txt"}, settings);
  std::fclose(in);
  ASSERT_EQ(got.code, kExitOk) << got.err;
  EXPECT_EQ(got.out, wantNew);
  EXPECT_EQ(got.err, want.out);  // total and deleted
  EXPECT_EQ(Read("haz2.txt"), wantHaz);

  // Both to standard output cannot be, a dry run writes no NEW-PW there.
  const Outcome both = RunWith({"--stream", "-", "-e", "A", "--new-pw", "-", "--stats", "-"});
  EXPECT_EQ(both.code, kExitUsage);
  EXPECT_NE(both.err.find("standard output"), std::string::npos) << both.err;
  std::FILE* again = std::fopen(Path("pw.txt").string().c_str(), "rb");
  settings.standardInput = again;
  const Outcome dry = RunWith({"--stream", "-", "-e", "SEX", "--new-pw", "-", "--dry-run"}, settings);
  std::fclose(again);
  EXPECT_EQ(dry.code, kExitOk) << dry.err;
  const Outcome dryInMemory = RunWith({"@pw.txt", "-e", "SEX", "--new-pw", "@new.txt", "--dry-run"});
  EXPECT_EQ(dry.out, dryInMemory.out);
}

#if defined(F_GETPIPE_SZ)
// A list through a real pipe, written as the stream reads it: the same
// files as from the list's file, and the pipe widened past its default.
TEST_F(StreamTest, AListThroughAPipeIsReadWholeAndThePipeWidened) {
  std::mt19937 random(12);
  std::string list = GeneratedList(random, 30000);
  std::erase(list, '\x1A');
  Write("pw.txt", list);
  const Outcome want = RunWith({"--stream", "@pw.txt", "-e", "SEX\r\n7", "--new-pw", "@new.txt", "--hazure", "@haz.txt"});
  ASSERT_EQ(want.code, kExitOk) << want.err;
  const std::string wantNew = Read("new.txt"), wantHaz = Read("haz.txt");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int before = fcntl(ends[0], F_GETPIPE_SZ);
  std::FILE* in = fdopen(ends[0], "rb");
  ASSERT_NE(in, nullptr);
  // A stream that stopped reading early fails the test instead of leaving
  // the writer blocked, or killed, on a pipe nobody reads.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    for (std::size_t done = 0; done < list.size();) {
      const ssize_t n = write(ends[1], list.data() + done, list.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  BatchSettings settings;
  settings.standardInput = in;
  const Outcome got = RunWith({"--stream", "-", "-e", "SEX\r\n7", "--new-pw", "@new2.txt", "--hazure", "@haz2.txt"}, settings);
  const int after = fcntl(ends[0], F_GETPIPE_SZ);
  std::fclose(in);
  writer.join();
  ASSERT_EQ(got.code, kExitOk) << got.err;
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(Read("new2.txt"), wantNew);
  EXPECT_EQ(Read("haz2.txt"), wantHaz);
  EXPECT_GT(after, before);
}
#endif

TEST_F(StreamTest, FailuresGiveTheCodesAndKeepTheFiles) {
  Write("new.txt", "OLD NEW");
  Write("haz.txt", "OLD HAZ");
  const std::vector<std::string> outputs = {"--new-pw", "@new.txt", "--hazure", "@haz.txt"};

  // A password file that does not open: the in-memory command's message.
  std::vector<std::string> missing = {"@none.txt", "-e", "A"};
  missing.insert(missing.end(), outputs.begin(), outputs.end());
  const Outcome memory = RunWith(missing);
  missing.push_back("--stream");
  const Outcome stream = RunWith(missing);
  EXPECT_EQ(stream.code, kExitPasswordFile);
  EXPECT_EQ(stream.err, memory.err);

  // A read of standard input that fails part way (a folder reads as an
  // error): exit 3, nothing replaced, no temporary file left.
  std::FILE* folder = std::fopen(Path("sub").string().c_str(), "rb");
  if (folder != nullptr) {
    BatchSettings settings;
    settings.standardInput = folder;
    std::vector<std::string> args = {"--stream", "-", "-e", "A"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const Outcome r = RunWith(args, settings);
    std::fclose(folder);
    EXPECT_EQ(r.code, kExitPasswordFile) << r.err;
    EXPECT_NE(r.err.find("a read error part way through password file \"-\""), std::string::npos) << r.err;
    EXPECT_EQ(Read("new.txt"), "OLD NEW");
    EXPECT_EQ(Read("haz.txt"), "OLD HAZ");
  }

  // A disk that fills while writing: the in-memory command's messages, the
  // old files kept.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "ABCDEFGHIJKL" + std::to_string(10 + i % 80) + "\r\n";
  Write("pw.txt", big);
  std::vector<std::string> args = {"@pw.txt", "-e", "nnn"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming);
    std::vector<std::string> run = args;
    if (streaming) run.push_back("--stream");
    test_hooks::FailWritesAfter(100000);
    const Outcome r = RunWith(run);
    test_hooks::FailWritesAfter(std::nullopt);
    EXPECT_EQ(r.code, kExitOutput);
    EXPECT_NE(r.err.find("writing NEW-PW file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not written: HAZURE file"), std::string::npos) << r.err;
    EXPECT_EQ(Read("new.txt"), "OLD NEW");
    EXPECT_EQ(Read("haz.txt"), "OLD HAZ");
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"haz.txt", "new.txt", "pw.txt", "sub"}));
}

TEST_F(StreamTest, HelpSaysStandardOutputCannotBeReplacedWhole) {
  const Outcome r = RunWith({"--help"});
  EXPECT_NE(r.out.find("--stream"), std::string::npos);
  EXPECT_NE(r.out.find("standard output cannot be"), std::string::npos);
}

}  // namespace
}  // namespace vng
