#pragma once

namespace vng {

// kWriteFailed: created, but a write, the close, the flush to the disk or
// the final rename failed; the target is left as it was.
enum class SaveResult { kCreateFailed, kWriteFailed, kSaved };

// kToDisk: the new file's data and its rename reach the disk before a save
// reports kSaved, so a power cut leaves the old file or the new one, never
// an empty or partial one. kCacheOnly skips those flushes (for scratch
// output and for measuring what they cost).
enum class Durability { kToDisk, kCacheOnly };

}  // namespace vng
