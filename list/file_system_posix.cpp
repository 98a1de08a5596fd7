/*
 * Wraps POSIX calls for list files and their memory. Reads and writes carry their own offset and
 * so share no file position between threads. A block is reserved at its worst-case size, trimmed
 * to what was used, and released with the size the trim returned. A durable replace syncs the
 * file, renames it, then syncs the folder, since the rename here ignores writeThrough.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "list/file_system.h"

namespace vng::detail {

unsigned UsableProcessors() noexcept {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  // Reached when the affinity call fails or isn't there; hardware_concurrency may return 0, hence
  // the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

bool FileSizeOf(std::FILE* file, std::uint64_t& size) noexcept {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, char* buf, std::size_t n, std::size_t& got) noexcept {
  const int fd = ::fileno(file);
  got = 0;
  while (got < n) {
    // pread may return less than asked before the end of the file, so only 0 bytes ends the loop
    // early.
    const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

void WidenPipe(std::FILE* file) noexcept {
#ifdef F_SETPIPE_SZ
  const int fd = ::fileno(file);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // With a 64 KiB pipe and a 256 KiB limit, 1 MiB and 512 KiB are refused and 256 KiB is taken.
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now < 0) return;
  // 1 MiB is what an unprivileged process may ask for unless the system
  // says otherwise; where it allows less, the largest it allows.
  for (int size = 1 << 20; size > now; size >>= 1) {
    if (::fcntl(fd, F_SETPIPE_SZ, size) >= 0) return;
  }
#else
  (void)file;
#endif
}

char* ReserveZeroed(std::size_t bytes) noexcept {
  // No reservation against the memory limit: the block is sized for the
  // worst case and mostly never touched.
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Large pages where the system has them: a list of 160 MB then costs a
  // hundred page faults instead of forty thousand.
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(p);
}

bool Commit(char*, std::size_t) noexcept { return true; }

std::size_t TrimReserved(char* block, std::size_t used, std::size_t reserved) noexcept {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, used 5000 and reserved 20000 give keep 8192 and whole 20480, so 12288
  // bytes go back. At least one page stays even when used is 0, so the block remains a valid
  // mapping.
  const std::size_t keep = std::max(page, (used + page - 1) / page * page);
  const std::size_t whole = (reserved + page - 1) / page * page;
  if (keep >= whole || ::munmap(block + keep, whole - keep) != 0) return reserved;
  return keep;
}

// A stale size from before a trim would also unmap addresses already given back, which another
// mapping may hold by now.
void ReleaseReserved(char* block, std::size_t reserved) noexcept {
  if (!block) return;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  ::munmap(block, (reserved + page - 1) / page * page);
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const char* buf, std::size_t n) noexcept {
  const int fd = ::fileno(file);
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::pwrite(fd, buf + done, n - done, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress counts as failure; retrying could loop forever.
    if (w == 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool FlushFileToDisk(std::FILE* file) noexcept {
  const int fd = ::fileno(file);
  if (fd < 0) return false;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void* HoldExisting(const std::filesystem::path& path) noexcept {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // Descriptor 0 is valid, so the handle is fd + 1 and null can mean nothing held; ReleaseHeld
  // subtracts it again.
  return fd < 0 ? nullptr : reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
}

void ReleaseHeld(void* held) noexcept {
  if (held) ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(held) - 1));
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool) noexcept {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FlushFolder(const std::filesystem::path& folder) noexcept {
  const char* name = folder.empty() ? "." : folder.c_str();
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  // errno is judged before close, which may overwrite it.
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  // Some file systems cannot flush a folder (EINVAL): nothing more to do there.
  const bool ok = rc == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace vng::detail
