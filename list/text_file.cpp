#include "list/text_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "list/file_system.h"
#include "list/hooks_internal.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace vng {

namespace {

constexpr std::size_t kWriteBufferBytes = std::size_t{1} << 20;
// Converted bytes of at least this much are written without a copy.
constexpr std::size_t kWriteAsItIs = std::size_t{64} << 10;
// A durable file is flushed to the disk on a thread of its own each time
// this much more has been written, so that its flush before the rename
// finds little left. (Asking the system to start writing each range as it
// is written, instead, made the saves slower and still left the disk's own
// cache to the last flush.)
constexpr std::uint64_t kFlushEvery = std::uint64_t{8} << 20;

std::atomic<int> g_failAllocation{-1};  // -1: none, else a LoadAllocation value
std::atomic<bool> g_failWrites{false};
std::atomic<std::uint64_t> g_writeBudget{0};
std::atomic<bool> g_failReads{false};
std::atomic<std::uint64_t> g_readBudget{0};
std::atomic<bool> g_hasReadHook{false};
std::mutex g_readHookMutex;
std::function<void(std::uint64_t)> g_readHook;
std::mutex g_saveStepMutex;
std::function<bool(test_hooks::SaveStep)> g_saveStepHook;

std::FILE* OpenNative(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  // Shared like fopen's files, so a list another program has open still loads.
  return _wfsopen(path.c_str(), write ? L"wb" : L"rb", _SH_DENYNO);
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// A short name nobody else is using beside the target: a random tag and a
// counter. It does not repeat the target's name, which may already be as
// long as a folder entry can be.
std::filesystem::path TempNameFor(const std::filesystem::path& target, unsigned attempt) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = [] {
    std::random_device rd;
    return (std::uint64_t{rd()} << 32) ^ rd() ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  const std::uint64_t tag = seed + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull + attempt;
  std::string name = "~vng";
  for (int i = 0; i < 16; ++i) name += "0123456789abcdef"[(tag >> (60 - 4 * i)) & 0xF];
  name += ".tmp";
  return target.parent_path() / name;
}

}  // namespace

namespace detail {

bool LoadAllocationShouldFail(test_hooks::LoadAllocation step) noexcept {
  return g_failAllocation.load() == static_cast<int>(step);
}

std::size_t WritableBytes(std::size_t want) noexcept {
  if (!g_failWrites.load()) return want;
  std::uint64_t budget = g_writeBudget.load();
  std::uint64_t take;
  do {
    take = budget < want ? budget : want;
  } while (!g_writeBudget.compare_exchange_weak(budget, budget - take));
  return static_cast<std::size_t>(take);
}

void GiveBackWritableBytes(std::uint64_t bytes) noexcept {
  if (g_failWrites.load()) g_writeBudget.fetch_add(bytes);
}

bool ReadableBytes(std::size_t& want) noexcept {
  if (!g_failReads.load()) return true;
  std::uint64_t budget = g_readBudget.load();
  std::uint64_t take;
  do {
    take = budget < want ? budget : want;
  } while (!g_readBudget.compare_exchange_weak(budget, budget - take));
  const bool whole = take == want;
  want = static_cast<std::size_t>(take);
  return whole;
}

void BeforeRead(std::uint64_t offset) {
  if (!g_hasReadHook.load()) return;
  std::lock_guard<std::mutex> lock(g_readHookMutex);
  if (g_readHook) g_readHook(offset);
}

bool SaveStepAllowed(test_hooks::SaveStep step) {
  std::lock_guard<std::mutex> lock(g_saveStepMutex);
  return !g_saveStepHook || g_saveStepHook(step);
}

}  // namespace detail

namespace test_hooks {

void FailLoadAllocation(std::optional<LoadAllocation> step) {
  g_failAllocation.store(step ? static_cast<int>(*step) : -1);
}

void FailWritesAfter(std::optional<std::uint64_t> bytes) {
  g_writeBudget.store(bytes.value_or(0));
  g_failWrites.store(bytes.has_value());
}

void FailReadsAfter(std::optional<std::uint64_t> bytes) {
  g_readBudget.store(bytes.value_or(0));
  g_failReads.store(bytes.has_value());
}

void OnRead(std::function<void(std::uint64_t offset)> hook) {
  std::lock_guard<std::mutex> lock(g_readHookMutex);
  g_hasReadHook.store(static_cast<bool>(hook));
  g_readHook = std::move(hook);
}

void OnSaveStep(std::function<bool(SaveStep)> hook) {
  std::lock_guard<std::mutex> lock(g_saveStepMutex);
  g_saveStepHook = std::move(hook);
}

}  // namespace test_hooks

std::FILE* OpenFileForRead(const std::filesystem::path& path) {
  std::error_code ec;
  // A folder opens for reading on some systems; it is never a password file.
  if (std::filesystem::is_directory(path, ec)) return nullptr;
  return OpenNative(path, false);
}

// Flushes a file to the disk whenever kFlushEvery more bytes were
// written, until stopped. The file stays open until then.
class AtomicTextWriter::BackgroundFlush {
 public:
  explicit BackgroundFlush(std::FILE* file) : file_(file), thread_([this] { Run(); }) {}
  ~BackgroundFlush() { Stop(); }

  void Written(std::uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      pending_ += bytes;
    }
    wake_.notify_one();
  }

  // False when a flush failed: the data may not be on the disk, whatever
  // a later flush says.
  bool Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return ok_;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || pending_ >= kFlushEvery; });
      if (stopping_) return;
      pending_ = 0;
      lock.unlock();
      const bool ok =
          detail::SaveStepAllowed(test_hooks::SaveStep::kFlushWhileWriting) && detail::FlushFileToDisk(file_);
      lock.lock();
      if (!ok) {
        ok_ = false;
        return;
      }
    }
  }

  std::FILE* file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t pending_ = 0;
  bool stopping_ = false;
  bool ok_ = true;
  std::thread thread_;  // last: starts once the rest is set
};

AtomicTextWriter::AtomicTextWriter(LineEnds mode, Durability durability)
    : mode_(mode), durability_(durability) {}

AtomicTextWriter::~AtomicTextWriter() {
  Discard();
  ReleaseReplaced();
}

bool AtomicTextWriter::Create(const std::filesystem::path& target) {
  Discard();
  ReleaseReplaced();
  failed_ = false;
  flushed_ = false;
  lastWasCr_ = false;
  used_ = 0;
  std::error_code ec;
  if (target.empty() || std::filesystem::is_directory(target, ec)) return false;
  if (!std::filesystem::exists(target, ec)) {
    // A new file: make sure one of this name can be made at all, so a name
    // the folder refuses is a create failure, not a failed rename later.
    std::FILE* probe = OpenNative(target, true);
    if (!probe) return false;
    std::fclose(probe);
    std::filesystem::remove(target, ec);
  } else if ((std::filesystem::status(target, ec).permissions() & std::filesystem::perms::owner_write) ==
             std::filesystem::perms::none) {
    // Opening a read-only file for writing is refused; the rename would not
    // be, so ask first rather than replace what the user protected.
    return false;
  }
  target_ = target;
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temp = TempNameFor(target, attempt);
    if (std::filesystem::exists(temp, ec) || ec) {
      if (ec) return false;
      continue;
    }
    file_ = OpenNative(temp, true);
    if (!file_) return false;
    temp_ = std::move(temp);
    buffer_.resize(kWriteBufferBytes);
    used_ = 0;
    end_ = 0;
    return true;
  }
  return false;
}

void AtomicTextWriter::Write(std::string_view bytes) {
  if (!file_ || failed_) return;
  const bool everyLf = mode_ == LineEnds::kLfToCrLf;
  while (!bytes.empty()) {
    // Each input byte takes at most two output bytes.
    if (buffer_.size() - used_ < 2) Flush();
    if (failed_) return;
    const std::size_t take = std::min(bytes.size(), (buffer_.size() - used_) / 2);
    char* out = buffer_.data() + used_;
    bool cr = lastWasCr_;
    for (std::size_t i = 0; i < take; ++i) {
      const char c = bytes[i];
      if (c == '\n' && (everyLf || !cr)) *out++ = '\r';
      *out++ = c;
      cr = c == '\r';
    }
    lastWasCr_ = cr;
    used_ = static_cast<std::size_t>(out - buffer_.data());
    bytes.remove_prefix(take);
  }
}

void AtomicTextWriter::WriteConverted(std::string_view bytes) {
  if (!file_ || failed_ || bytes.empty()) return;
  if (buffer_.size() - used_ < bytes.size()) Flush();
  if (bytes.size() >= kWriteAsItIs) {
    // Large enough to go as it is, without a copy into the buffer.
    Flush();
    WriteAtEnd(bytes);
  } else if (!failed_) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  lastWasCr_ = bytes.back() == '\r';
}

void AtomicTextWriter::Flush() {
  if (used_ == 0 || failed_ || !file_) return;
  WriteAtEnd({buffer_.data(), used_});
  used_ = 0;
}

void AtomicTextWriter::WriteAtEnd(std::string_view bytes) {
  if (failed_) return;
  // At its offset, as a bulk save writes; a durable file is then flushed
  // beside the writes in the same way.
  if (!TryWriteConvertedAt(end_, bytes)) failed_ = true;
  end_ += bytes.size();
}

void AtomicTextWriter::WriteConvertedAt(std::uint64_t offset, std::string_view bytes) {
  if (!TryWriteConvertedAt(offset, bytes)) failed_ = true;
}

bool AtomicTextWriter::TryWriteConvertedAt(std::uint64_t offset, std::string_view bytes) {
  if (!file_ || failed()) return false;
  if (bytes.empty()) return true;
  const std::size_t allowed = detail::WritableBytes(bytes.size());
  if (allowed == 0 || !detail::WriteAt(file_, offset, bytes.data(), allowed) || allowed != bytes.size()) {
    // A second try writes the whole range again.
    detail::GiveBackWritableBytes(allowed);
    return false;
  }
  simulatedBytes_.fetch_add(allowed, std::memory_order_relaxed);
  if (durability_ == Durability::kToDisk) Written(bytes.size());
  return true;
}

void AtomicTextWriter::Written(std::size_t bytes) noexcept {
  std::lock_guard lock(flushMutex_);
  if (background_) {
    background_->Written(bytes);
    return;
  }
  unflushed_ += bytes;
  if (unflushed_ < kFlushEvery) return;
  try {
    background_ = std::make_unique<BackgroundFlush>(file_);
    background_->Written(unflushed_);
  } catch (...) {
    // No thread: Commit's flush does it all.
  }
  unflushed_ = 0;
}

bool AtomicTextWriter::StopBackgroundFlush() noexcept {
  std::unique_ptr<BackgroundFlush> background;
  {
    std::lock_guard lock(flushMutex_);
    background = std::move(background_);
    unflushed_ = 0;
  }
  return !background || background->Stop();
}

void AtomicTextWriter::Abandon() noexcept {
  failed_ = true;
  Discard();
}

SaveResult AtomicTextWriter::Commit() {
  FlushToDisk();
  return Replace();
}

void AtomicTextWriter::FlushToDisk() {
  if (!file_ || flushed_) return;
  using test_hooks::SaveStep;
  flushed_ = true;
  Flush();
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (!StopBackgroundFlush()) failed_ = true;
  // The data goes to the disk before the rename can make it the target: a
  // power cut after a rename whose data was still in the cache can leave
  // the target empty.
  if (!failed() && durability_ == Durability::kToDisk &&
      !(detail::SaveStepAllowed(SaveStep::kFlushData) && detail::FlushFileToDisk(file_))) {
    failed_ = true;
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) failed_ = true;
}

SaveResult AtomicTextWriter::Replace() {
  if (!flushed_) {
    Discard();
    return SaveResult::kWriteFailed;
  }
  using test_hooks::SaveStep;
  const bool durable = durability_ == Durability::kToDisk;
  if (!failed() && detail::SaveStepAllowed(SaveStep::kRename)) {
    // The old file's data is freed later, by ReleaseReplaced.
    replaced_ = detail::HoldExisting(target_);
    if (detail::RenameOver(temp_, target_, durable)) {
      temp_.clear();
      // Elsewhere than on Windows the rename is durable once its folder is flushed.
      if (durable && !detail::kRenameWritesThrough && detail::SaveStepAllowed(SaveStep::kFlushFolder)) {
        detail::FlushFolder(target_.parent_path());
      }
      return SaveResult::kSaved;
    }
    ReleaseReplaced();
  }
  Discard();
  return SaveResult::kWriteFailed;
}

ReplacedFileRelease::~ReplacedFileRelease() {
  for (std::thread& t : threads_) t.join();
}

void ReplacedFileRelease::Start(AtomicTextWriter& writer) noexcept {
  try {
    threads_.emplace_back([&writer] { writer.ReleaseReplaced(); });
  } catch (...) {
    writer.ReleaseReplaced();  // no thread for it: here and now
  }
}

void AtomicTextWriter::ReleaseReplaced() noexcept {
  detail::ReleaseHeld(replaced_);
  replaced_ = nullptr;
}

void AtomicTextWriter::Discard() noexcept {
  StopBackgroundFlush();  // before the file it flushes is closed
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    temp_.clear();
    detail::GiveBackWritableBytes(simulatedBytes_.exchange(0));
  }
  used_ = 0;
}

}  // namespace vng
