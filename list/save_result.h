#pragma once

namespace vng {

// kWriteFailed: created, but a write, the close or the final rename failed;
// the target is left as it was.
enum class SaveResult { kCreateFailed, kWriteFailed, kSaved };

}  // namespace vng
