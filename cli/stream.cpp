#include "cli/stream.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/batch_steps.h"
#include "cli/pass_report.h"
#include "filter/block_filter.h"
#include "filter/ng_filter.h"
#include "list/file_system.h"
#include "list/text_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vng {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Cuts the input into blocks that may each be filtered alone: every block
// but the last ends after an LF or after whole 15-byte pieces of a line.
// After the block in which a Ctrl-Z ends the text, the rest is only
// counted, for the notice.
class BlockReader {
 public:
  BlockReader(std::FILE* f, std::size_t most) : file_(f), most_(std::max<std::size_t>(most, 16)) {}

  // The next block and how it ends; false when there is none.
  // The block is read straight into `block`, after what the one before
  // left over; a buffer given back keeps its size, so it is not zeroed
  // again before each read.
  bool Next(std::string& block, BlockEnd& end) {
    if (textEnded_ || (atEof_ && carry_.empty())) return false;
    if (block.size() < most_ + 1) block.resize(most_ + 1);
    std::size_t have = carry_.size();
    std::memcpy(block.data(), carry_.data(), have);
    carry_.clear();
    while (!atEof_ && have <= most_) have += Fill(block.data() + have, most_ + 1 - have);
    if (have == 0) return false;
    const std::size_t n = BlockCut({block.data(), have}, most_);
    end = atEof_ && n == have ? BlockEnd::kInputEnd : BlockEnd::kMore;
    // A Ctrl-Z ends the text in this block: what follows is never text.
    textEnded_ = std::memchr(block.data(), '\x1A', n) != nullptr;
    carry_.assign(block.data() + n, have - n);
    block.resize(n);
    if (textEnded_) CountTheRest();
    return true;
  }

  bool failed() const noexcept { return failed_; }
  // Bytes after the block where the text ended, and whether any is text.
  std::uint64_t bytesAfterEnd() const noexcept { return after_; }
  bool textAfterEnd() const noexcept { return afterHoldsText_; }

 private:
  std::size_t Fill(char* to, std::size_t want) {
    const std::size_t got = std::fread(to, 1, want, file_);
    if (got < want) {
      atEof_ = true;
      if (std::ferror(file_)) failed_ = true;
    }
    return got;
  }

  void CountTheRest() {
    auto take = [this](std::string_view bytes) {
      after_ += bytes.size();
      if (!afterHoldsText_) afterHoldsText_ = HoldsTextBesidesBreaks(bytes);
    };
    take(carry_);
    carry_.clear();
    std::vector<char> buffer(std::size_t{1} << 16);
    while (!atEof_) {
      const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
      take({buffer.data(), got});
      if (got < buffer.size()) {
        atEof_ = true;
        if (std::ferror(file_)) failed_ = true;
      }
    }
  }

  std::FILE* file_;
  std::size_t most_;
  std::string carry_;
  bool atEof_ = false;
  bool failed_ = false;
  bool textEnded_ = false;
  std::uint64_t after_ = 0;
  bool afterHoldsText_ = false;
};

// Where NEW-PW or HAZURE goes while the blocks come in: the temporary file
// of an atomic replace, or standard output.
class StreamOutput {
 public:
  // A file: created now, replaced only at Commit.
  void OpenFile(const std::filesystem::path& path, Durability durability) {
    writer_ = std::make_unique<AtomicTextWriter>(LineEnds::kLfToCrLf, durability);
    created_ = writer_->Create(path);
  }
  void OpenStdout(std::ostream& out) { stdout_ = &out; }
  bool active() const noexcept { return stdout_ != nullptr || (writer_ && created_); }

  // Bytes as the file gets them (CR LF made already).
  void Write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (stdout_) {
      stdout_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } else if (writer_ && created_) {
      writer_->WriteConverted(bytes);
    }
  }

  SaveResult Commit() {
    if (stdout_) {
      stdout_->flush();
      return *stdout_ ? SaveResult::kSaved : SaveResult::kWriteFailed;
    }
    if (!writer_ || !created_) return SaveResult::kCreateFailed;
    return writer_->Commit();
  }
  // After a Commit that replaced a file: its old data is freed there.
  void ReleaseReplaced(ReplacedFileRelease& release) noexcept {
    if (writer_) release.Start(*writer_);
  }

 private:
  std::unique_ptr<AtomicTextWriter> writer_;
  bool created_ = false;
  std::ostream* stdout_ = nullptr;
};

// Blocks filtered on a few threads, handed back in the order they were put in.
class BlockPool {
 public:
  BlockPool(const PassChain& chain, const BlockOptions& options, unsigned workers)
      : chain_(chain), options_(options) {
    for (unsigned w = 0; w < workers; ++w) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;  // fewer workers
      }
    }
  }
  ~BlockPool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    jobReady_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  unsigned workers() const noexcept { return static_cast<unsigned>(threads_.size()); }

  void Put(std::string block, BlockEnd end) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({put_++, std::move(block), end});
    }
    jobReady_.notify_one();
  }
  std::uint64_t inFlight() const noexcept { return put_ - taken_; }

  // Strings done with, whose room later blocks and results reuse, so that
  // memory is not churned (and scattered) block by block.
  void Recycle(std::string&& s) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < 4 * threads_.size() + 8) spare_.push_back(std::move(s));
  }
  std::string Buffer() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string s = std::move(spare_.back());
    spare_.pop_back();
    return s;
  }

  // The next block's result in order; rethrows a worker's failure.
  BlockResult Take() {
    std::unique_lock lock(mutex_);
    resultReady_.wait(lock, [&] { return failure_ || done_.count(taken_) != 0; });
    if (failure_) std::rethrow_exception(failure_);
    auto it = done_.find(taken_);
    BlockResult r = std::move(it->second);
    done_.erase(it);
    ++taken_;
    return r;
  }

 private:
  struct Job {
    std::uint64_t seq;
    std::string bytes;
    BlockEnd end;
  };

  void Work() {
    BlockScratch scratch;  // this worker's, block after block
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        jobReady_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        for (int k = 0; k < 2 && !spare_.empty(); ++k) {
          scratch.GiveBuffer(std::move(spare_.back()));
          spare_.pop_back();
        }
      }
      BlockOptions options = options_;
      options.end = job.end;
      std::optional<BlockResult> r;
      std::exception_ptr failure;
      try {
        r = FilterBlock(chain_, job.bytes, options, scratch);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        if (failure && !failure_) failure_ = failure;
        if (r) done_.emplace(job.seq, std::move(*r));
        if (spare_.size() < 4 * threads_.size() + 8) spare_.push_back(std::move(job.bytes));
      }
      resultReady_.notify_all();
    }
  }

  const PassChain& chain_;
  const BlockOptions options_;
  std::mutex mutex_;
  std::condition_variable jobReady_, resultReady_;
  std::deque<Job> jobs_;
  std::vector<std::string> spare_;
  std::map<std::uint64_t, BlockResult> done_;
  std::exception_ptr failure_;
  bool closing_ = false;
  std::uint64_t put_ = 0;    // the calling thread's alone
  std::uint64_t taken_ = 0;  // the calling thread's alone
  std::vector<std::thread> threads_;
};

}  // namespace

int RunStream(const BatchCommand& cmd, std::ostream& out, std::ostream& err, const BatchSettings& settings) {
  const BatchArg& file = *cmd.passwordFile;
  std::unique_ptr<std::FILE, FileCloser> opened;
  std::FILE* input = nullptr;
  if (cmd.ReadsStandardInput()) {
    input = settings.standardInput ? settings.standardInput : stdin;
#ifdef _WIN32
    if (input == stdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
    detail::WidenPipe(input);
  } else {
    opened.reset(OpenFileForRead(file.path));
    input = opened.get();
    if (!input) {
      err << "voridngword: cannot open password file " << Quoted(file.text) << Why(file.path) << "\n";
      return kExitPasswordFile;
    }
  }

  CompileOptions compile;
  compile.lookAlike = cmd.lookAlike;
  std::vector<std::string> texts;
  for (const NgPass& pass : cmd.passes) texts.push_back(pass.text);
  const PassChain chain(texts, compile);

  // Outputs open before the first block; replaced only at the end.
  StreamedOutputs outputs(cmd, chain, out, settings.durability);
  BlockOptions options = outputs.blockOptions();
  unsigned workers = settings.threads ? settings.threads : std::thread::hardware_concurrency();
  workers = std::max(1u, workers);

  BlockReader reader(input, settings.streamBlockBytes);
  {
    BlockPool pool(chain, options, workers);
    // Enough blocks in flight to keep every worker busy while the oldest
    // is written; no more, so memory stays bounded.
    const std::uint64_t most = 2 * std::uint64_t{pool.workers()} + 2;
    bool more = true;
    for (;;) {
      while (more && pool.inFlight() < most) {
        std::string block = pool.Buffer();
        BlockEnd end;
        more = reader.Next(block, end);
        if (more) pool.Put(std::move(block), end);
      }
      if (pool.inFlight() == 0) break;
      BlockResult r = pool.Take();
      outputs.Add(r);
      pool.Recycle(std::move(r.newPw.bytes));
      pool.Recycle(std::move(r.hazure.bytes));
    }
  }
  if (reader.failed()) {
    // Nothing is replaced: the temporary files go with their writers.
    ReportLoadFailure({LoadResult::kReadFailed, 0}, file, err);
    return kExitPasswordFile;
  }
  outputs.AddAfterEnd(reader.bytesAfterEnd(), reader.textAfterEnd());
  return outputs.Finish(out, err);
}

struct StreamedOutputs::State {
  State(const BatchCommand& c, const PassChain& p, Durability d)
      : cmd(c), chain(p), durability(d), totals(p.size(), c.counts()) {}
  const BatchCommand& cmd;
  const PassChain& chain;
  Durability durability;
  StreamOutput outputs[2];
  ReplacedFileRelease release;  // before the outputs go
  OutputJoin joins[2];
  BlockTotals totals;
};

StreamedOutputs::StreamedOutputs(const BatchCommand& cmd, const PassChain& chain, std::ostream& out,
                                 Durability durability)
    : state_(std::make_unique<State>(cmd, chain, durability)) {
  for (const OutputKind kind : {kNewPw, kHazure}) {
    if (!Writes(cmd, kind)) continue;
    if (cmd.ToStandardOutput(kind)) {
#ifdef _WIN32
      std::fflush(stdout);
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      state_->outputs[kind].OpenStdout(out);
    } else {
      state_->outputs[kind].OpenFile(cmd.outputs[kind]->path, durability);
    }
  }
}

StreamedOutputs::~StreamedOutputs() = default;

BlockOptions StreamedOutputs::blockOptions() const {
  BlockOptions options;
  options.count = state_->cmd.counts();
  options.newPw = state_->outputs[kNewPw].active();
  options.hazure = state_->outputs[kHazure].active();
  options.threads = 1;
  return options;
}

bool StreamedOutputs::Add(const BlockResult& r) {
  State& s = *state_;
  if (!s.totals.ended()) {
    for (const OutputKind kind : {kNewPw, kHazure}) {
      const BlockOutput& o = kind == kNewPw ? r.newPw : r.hazure;
      s.outputs[kind].Write(s.joins[kind].Before(o, r.entries));
      s.outputs[kind].Write(o.bytes);
    }
  }
  s.totals.Add(r);
  return !s.totals.ended();
}

void StreamedOutputs::AddAfterEnd(std::uint64_t bytes, bool holdsText) {
  state_->totals.AddAfterEnd(bytes, holdsText);
}

const BlockTotals& StreamedOutputs::totals() const noexcept { return state_->totals; }

int StreamedOutputs::Finish(std::ostream& out, std::ostream& err) {
  State& s = *state_;
  const BatchCommand& cmd = s.cmd;
  const BlockTotals& totals = s.totals;
  ReportTextCut(*cmd.passwordFile, totals.cutAtLine(), totals.unreadBytes(), err);

  std::string table;
  if (cmd.counts()) {
    table = StatsHeader();
    for (std::size_t i = 0; i < cmd.passes.size(); ++i) {
      const PreparedPass& pass = s.chain.passes()[i];
      const PassCounts& c = totals.counts()[i];
      AppendStatsRows(table, i + 1, pass.lines(), c);
      if (cmd.statsToStdout) {
        out << table << std::flush;
        table.clear();
      }
      WriteWarnings(err, cmd.passes[i].Describe(i), pass.lines(), c);
    }
  }
  // With NEW-PW on standard output, the counts go beside the messages.
  std::ostream& counts = cmd.ToStandardOutput(kNewPw) && !cmd.dryRun ? err : out;
  counts << "total " << totals.entries() << "\n"
         << "deleted " << totals.deleted() << "\n"
         << std::flush;

  NgLog log;
  for (const PreparedPass& pass : s.chain.passes()) log.Append(pass.text());
  return WriteOutputs(cmd,
                      [&](OutputKind kind) {
                        switch (kind) {
                          case kNewPw:
                          case kHazure: {
                            const SaveResult saved = s.outputs[kind].Commit();
                            if (saved == SaveResult::kSaved) s.outputs[kind].ReleaseReplaced(s.release);
                            return saved;
                          }
                          case kNgLog:
                            return SaveNgLog(cmd.outputs[kind]->path, log, s.durability);
                          default:
                            return SaveText(cmd.outputs[kind]->path, table, s.durability);
                        }
                      },
                      err);
}

}  // namespace vng
