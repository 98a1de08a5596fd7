// The streaming command past every 32-bit limit: more than 2^32 entries of
// one-byte lines through a pipe, counted in full, in bounded memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes count lines, "B" for every seventh and "A" for the others, to fd.
void WriteLines(int fd, std::uint64_t count) {
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t i = 0;
  while (i < count) {
    std::size_t used = 0;
    for (; used + 2 <= buffer.size() && i < count; ++i) {
      buffer[used++] = i % 7 == 6 ? 'B' : 'A';
      buffer[used++] = '\n';
    }
    for (std::size_t done = 0; done < used;) {
      const ssize_t n = write(fd, buffer.data() + done, used - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
}

TEST(StreamLargeTest, MoreThanTwoToThe32EntriesThroughAPipeInBoundedMemory) {
  const std::uint64_t count = (std::uint64_t{1} << 32) + 4099;
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
    execl(VNG_BATCH_EXE, VNG_BATCH_EXE, "--stream", "-", "-e", "B", "--stats", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  std::thread writer([&] {
    WriteLines(toChild[1], count);
    close(toChild[1]);
  });
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fromChild[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(fromChild[0]);
  writer.join();
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string d = std::to_string(count / 7);
  std::string want = "pass\tline\tngword\tmatches\tunique\tfirst\n";
  for (const char* row : {"1\t1\tB\t", "1\ttotal\t\t"}) {
    want += row;
    want += d;
    want += '\t';
    want += d;
    want += "\tB\n";
  }
  want += "total ";
  want += std::to_string(count);
  want += "\ndeleted ";
  want += d;
  want += '\n';
  EXPECT_EQ(out, want);
  // ru_maxrss is in kilobytes.
  EXPECT_LE(usage.ru_maxrss, 256L * 1024) << "peak resident memory of the streaming command";
}

}  // namespace
