/*
 * Win32 side of a durable replace: the write-through flag makes the move itself wait for the disk,
 * so the folder flush has nothing to do. FlushFileBuffers covers only bytes already out of the
 * stdio buffer.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include "list/durable_file.h"

namespace vng::detail {

bool FlushFileToDisk(std::FILE* file) noexcept {
  const intptr_t handle = ::_get_osfhandle(::_fileno(file));
  if (handle == -1) return false;
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                 bool writeThrough) noexcept {
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (writeThrough) flags |= MOVEFILE_WRITE_THROUGH;
  return ::MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
}

bool FlushFolder(const std::filesystem::path&) noexcept { return true; }

}  // namespace vng::detail
