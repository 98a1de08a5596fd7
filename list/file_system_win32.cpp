#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <thread>

#include "list/file_system.h"

namespace vng::detail {

unsigned UsableProcessors() noexcept {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The creator of an anonymous pipe sets its size; nothing to do here.
void WidenPipe(std::FILE*) noexcept {}

bool FileSizeOf(std::FILE* file, std::uint64_t& size) noexcept {
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  LARGE_INTEGER li;
  if (handle == -1 || !::GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &li)) return false;
  size = static_cast<std::uint64_t>(li.QuadPart);
  return true;
}

namespace {

// The offset of a positional read or write.
OVERLAPPED At(std::uint64_t where) noexcept {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(where);
  at.OffsetHigh = static_cast<DWORD>(where >> 32);
  return at;
}

// One call moves at most 1 GiB, well inside a DWORD.
DWORD Piece(std::size_t left) noexcept { return static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)); }

}  // namespace

bool ReadAt(std::FILE* file, std::uint64_t offset, char* buf, std::size_t n, std::size_t& got) noexcept {
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  got = 0;
  if (handle == -1) return false;
  while (got < n) {
    // A read at an offset of its own: the handle's position is not shared.
    OVERLAPPED at = At(offset + got);
    const DWORD want = Piece(n - got);
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle), buf + got, want, &read, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (read == 0) break;
    got += read;
  }
  return true;
}

char* ReserveZeroed(std::size_t bytes) noexcept {
  return static_cast<char*>(::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
}

bool Commit(char* p, std::size_t bytes) noexcept {
  // Committing pages already committed leaves them as they are.
  return bytes == 0 || ::VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

std::size_t TrimReserved(char*, std::size_t, std::size_t reserved) noexcept { return reserved; }

void ReleaseReserved(char* block, std::size_t) noexcept {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

bool WriteAt(std::FILE* file, std::uint64_t offset, const char* buf, std::size_t n) noexcept {
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  if (handle == -1) return false;
  for (std::size_t done = 0; done < n;) {
    // A write at an offset of its own, like ReadAt's reads.
    OVERLAPPED at = At(offset + done);
    const DWORD want = Piece(n - done);
    DWORD wrote = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(handle), buf + done, want, &wrote, &at) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

bool FlushFileToDisk(std::FILE* file) noexcept {
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  if (handle == -1) return false;
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

void* HoldExisting(const std::filesystem::path&) noexcept { return nullptr; }

void ReleaseHeld(void*) noexcept {}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                 bool writeThrough) noexcept {
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (writeThrough) flags |= MOVEFILE_WRITE_THROUGH;
  return ::MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
}

bool FlushFolder(const std::filesystem::path&) noexcept { return true; }

}  // namespace vng::detail
