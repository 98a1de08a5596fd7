/*
 * POSIX side of a durable replace: the caller syncs the new file's data, renames it over the old
 * one, then syncs the folder so the new name lasts too. fsync doesn't see bytes still in the stdio
 * buffer, so fflush has to come first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "list/durable_file.h"

namespace vng::detail {

bool FlushFileToDisk(std::FILE* file) noexcept {
  const int fd = ::fileno(file);
  if (fd < 0) return false;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, bool) noexcept {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FlushFolder(const std::filesystem::path& folder) noexcept {
  // A bare file name has an empty parent path, which open would refuse.
  const char* name = folder.empty() ? "." : folder.c_str();
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  // Some file systems cannot flush a folder (EINVAL): nothing more to do there.
  const bool ok = rc == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace vng::detail
