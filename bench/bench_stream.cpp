// The streaming batch command beside the in-memory one, in one run on the
// same files: from the file, through a pipe from cat, and a list of
// gigabytes through a pipe for the memory bound. Every output of a stream
// is compared with the in-memory command's before its time is shown.
//
//   vng_bench_stream VORIDNGWORD PASSWORDS WORDS WORKDIR [REPEAT] [PIPE_COPIES]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
  bool ok = false;
  double seconds = 0;
  long rssKb = 0;
};

// Runs argv with standard output to outFile; wall time and peak RSS of the
// process and everything it waited for.
Run Spawn(const std::vector<std::string>& argv, const std::string& outFile) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.rssKb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

Run BestOf(int repeat, const std::vector<std::string>& argv, const std::string& outFile) {
  Run best;
  for (int i = 0; i < repeat; ++i) {
    const Run r = Spawn(argv, outFile);
    if (!r.ok) return r;
    if (i == 0 || r.seconds < best.seconds) best = r;
  }
  return best;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether two files hold the same bytes, read a piece at a time: this
// process stays small, so the peak RSS its children inherit through fork
// does not count its own memory.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 20), q(1 << 20);
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    if (x.gcount() == 0) return true;
  }
}

// Single quotes for sh.
std::string Sh(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: vng_bench_stream VORIDNGWORD PASSWORDS WORDS WORKDIR [REPEAT] [PIPE_COPIES]\n");
    return 2;
  }
  const std::string exe = argv[1], passwords = argv[2], words = argv[3];
  const fs::path dir = argv[4];
  const int repeat = argc > 5 ? std::stoi(argv[5]) : 3;
  const int copies = argc > 6 ? std::stoi(argv[6]) : 32;
  fs::create_directories(dir);
  auto out = [&](const char* name) { return (dir / name).string(); };

  std::fprintf(stderr, "streaming: in memory");
  const Run memory = BestOf(repeat, {exe, passwords, "-w", words, "--new-pw", out("new-m.txt"), "--hazure", out("haz-m.txt")},
                            out("counts-m.txt"));
  std::fprintf(stderr, ", from the file");
  const Run file = BestOf(repeat, {exe, "--stream", passwords, "-w", words, "--new-pw", out("new-s.txt"), "--hazure",
                                   out("haz-s.txt")},
                          out("counts-s.txt"));
  std::fprintf(stderr, ", through a pipe");
  const Run pipe = BestOf(repeat, {"sh", "-c", "cat " + Sh(passwords) + " | " + Sh(exe) + " --stream - -w " + Sh(words) +
                                                   " --new-pw " + Sh(out("new-p.txt")) + " --hazure " + Sh(out("haz-p.txt"))},
                          out("counts-p.txt"));
  if (!memory.ok || !file.ok || !pipe.ok) {
    std::fprintf(stderr, "\na run failed\n");
    return 1;
  }
  const std::string counts = Read(out("counts-m.txt"));
  bool same = true;
  for (const char* tag : {"s", "p"}) {
    const std::string t(tag);
    same = same && Read(out(("counts-" + t + ".txt").c_str())) == counts &&
           SameFile(out("new-m.txt"), out(("new-" + t + ".txt").c_str())) &&
           SameFile(out("haz-m.txt"), out(("haz-" + t + ".txt").c_str()));
  }
  for (const char* name : {"new-m.txt", "haz-m.txt", "new-s.txt", "haz-s.txt", "new-p.txt", "haz-p.txt"}) fs::remove(out(name));
  if (!same) {
    std::fprintf(stderr, "\nthe streams' outputs differ from the in-memory command's\n");
    return 1;
  }

  // Gigabytes through a pipe: NEW-PW to standard output (thrown away), the
  // counts on standard error.
  std::fprintf(stderr, ", %d copies through a pipe\n", copies);
  const double gb = static_cast<double>(fs::file_size(passwords)) * copies / 1e9;
  const Run big = Spawn({"sh", "-c", "i=0; while [ $i -lt " + std::to_string(copies) + " ]; do cat " + Sh(passwords) +
                                         "; i=$((i+1)); done | " + Sh(exe) + " --stream - -w " + Sh(words) +
                                         " --new-pw - 2> " + Sh(out("counts-big.txt"))},
                        "/dev/null");
  // The in-memory counts times the copies.
  std::uint64_t total = 0, deleted = 0, bigTotal = 0, bigDeleted = 0;
  std::sscanf(counts.c_str(), "total %llu\ndeleted %llu", reinterpret_cast<unsigned long long*>(&total),
              reinterpret_cast<unsigned long long*>(&deleted));
  const std::string bigCounts = Read(out("counts-big.txt"));
  std::sscanf(bigCounts.c_str(), "total %llu\ndeleted %llu", reinterpret_cast<unsigned long long*>(&bigTotal),
              reinterpret_cast<unsigned long long*>(&bigDeleted));
  const bool bigOk = big.ok && bigTotal == total * copies && bigDeleted == deleted * copies;

  std::printf("\nStreaming, NG words of %s (the fastest of %d runs; outputs checked equal to the in-memory command's):\n\n",
              fs::path(words).filename().string().c_str(), repeat);
  std::printf("| job | seconds | ratio | peak RSS |\n|---|---|---|---|\n");
  // MB of 10^6 bytes, as the file's size is given.
  const auto mb = [](const Run& r) { return static_cast<double>(r.rssKb) * 1024 / 1e6; };
  const double fileMb = static_cast<double>(fs::file_size(passwords)) / 1e6;
  std::printf("| in memory: load, pass, write NEW-PW and HAZURE | %.3f s | 1.00x | %.0f MB (%.2fx the file) |\n",
              memory.seconds, mb(memory), mb(memory) / fileMb);
  std::printf("| --stream PASSWORD_FILE, NEW-PW and HAZURE | %.3f s | %.2fx in memory | %.0f MB |\n", file.seconds,
              file.seconds / memory.seconds, mb(file));
  std::printf("| cat PASSWORD_FILE \\| --stream -, NEW-PW and HAZURE | %.3f s | %.2fx from the file | %.0f MB |\n",
              pipe.seconds, pipe.seconds / file.seconds, mb(pipe));
  if (bigOk) {
    std::printf("| %.1f GB through a pipe, --new-pw - | %.1f s | %.0f MB/s | %.0f MB |\n", gb, big.seconds,
                gb * 1e3 / big.seconds, mb(big));
  } else {
    std::printf("| %.1f GB through a pipe | failed or counts differ | | |\n", gb);
  }
  fs::remove(out("counts-big.txt"));
  return bigOk ? 0 : 1;
}
