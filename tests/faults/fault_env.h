// Real ways to make the file system refuse us, for the fault tests. Each
// says why when the machine does not allow it, so the caller can skip with
// that reason instead of passing without having tried.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace vng::fault_env {

inline std::string Utf8(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return {u8.begin(), u8.end()};
}

// Every file under dir with its bytes, and every folder, by relative name.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = Utf8(std::filesystem::relative(e.path(), dir));
    if (e.is_directory()) {
      out[name + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  }
  return out;
}

// True when a new file can be made in dir right now.
inline bool CanCreateIn(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / "probe.tmp";
  std::FILE* f = nullptr;
#ifdef _WIN32
  f = _wfopen(probe.c_str(), L"wb");
#else
  f = std::fopen(probe.c_str(), "wb");
#endif
  if (!f) return false;
  std::fclose(f);
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return true;
}

#ifdef _WIN32

// Handles held open without sharing until ClearProtection.
inline std::vector<HANDLE>& LockedHandles() {
  static std::vector<HANDLE> handles;
  return handles;
}

inline std::string MakeReadOnlyFolder(const std::filesystem::path&) {
  return "a read-only attribute does not stop writes into a Windows folder";
}

// Another process's lock: the file is held open with no sharing at all.
inline std::string MakeUnreplaceable(const std::filesystem::path& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "cannot open the file without sharing";
  LockedHandles().push_back(h);
  return {};
}

inline void ClearProtection(const std::filesystem::path&) {
  for (HANDLE h : LockedHandles()) CloseHandle(h);
  LockedHandles().clear();
}

class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path&, std::uint64_t) {}
  bool mounted() const { return false; }
  std::string why() const { return "no size-limited file system can be mounted on Windows"; }
  std::uint64_t freeBytes() const { return 0; }
};

#else

inline bool SetImmutable(const std::filesystem::path& p, bool on) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

inline bool IsImmutable(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return ok && (flags & FS_IMMUTABLE_FL);
}

// Write permission taken away; where that does not stop us (root), the
// folder is made immutable instead.
inline std::string MakeReadOnlyFolder(const std::filesystem::path& dir) {
  std::filesystem::permissions(dir, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                        std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  if (!CanCreateIn(dir)) return {};
  if (SetImmutable(dir, true) && !CanCreateIn(dir)) return {};
  return "neither permissions nor the immutable attribute stop writes into a folder here";
}

// Replacing the file is refused: the immutable attribute (a rename over it
// fails even for root).
inline std::string MakeUnreplaceable(const std::filesystem::path& file) {
  if (SetImmutable(file, true) && IsImmutable(file)) return {};
  return "the file system does not support the immutable attribute";
}

inline void ClearProtection(const std::filesystem::path& dir) {
  std::error_code ec;
  SetImmutable(dir, false);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    SetImmutable(it->path(), false);
    if (it->is_directory(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
}

// A tmpfs of the given size mounted on dir for the object's lifetime.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& dir, std::uint64_t bytes) : dir_(dir) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::uint64_t freeBytes() const {
    struct statvfs st {};
    if (::statvfs(dir_.c_str(), &st) != 0) return 0;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
  }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string why_;
};

#endif

}  // namespace vng::fault_env
