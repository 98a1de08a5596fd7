/*
 * Runs the batch command from its arguments to an exit status. RunBatch turns exceptions into a
 * message and status 1 around Run, which calls PrepareBatch for the parsing and the cheap checks,
 * then either hands the command to RunStream or loads the list and applies the passes in order.
 * The passes share one PasswordList, whose deleted flags carry over from pass to pass, and one
 * NgLog. NEW-PW and HAZURE may be saved by a thread running beside the last pass, so their results
 * are collected first and reported later, when WriteOutputs goes through the outputs in order.
 */
#include "cli/batch.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/batch_options.h"
#include "cli/batch_steps.h"
#include "cli/stream.h"
#include "cli/pass_report.h"
#include "filter/ng_filter.h"
#include "filter/ng_pass.h"
#include "filter/ng_word.h"
#include "filter/ng_words.h"
#include "list/password_list.h"
#include "list/text_file.h"

namespace vng {
namespace {

namespace fs = std::filesystem;

// The limits and exit statuses are written out here by hand. ReportTooLong prints kMaxNgWordBytes
// and the returns use the kExit constants, so changing one of those means changing this text as
// well.
constexpr std::string_view kUsage =
    "usage: voridngword PASSWORD_FILE [-e TEXT | -w FILE]... [--new-pw OUT] [--hazure OUT] "
    "[--nglog OUT]\n"
    "                   [--stats FILE|-] [--dry-run] [--look-alike]\n"
    "       voridngword --stream PASSWORD_FILE|- [the same options; --new-pw -]\n"
    "\n"
    "Loads PASSWORD_FILE, runs one deletion pass per -e or -w in the order given\n"
    "(each exactly as pressing \"DELETE PW(F5)\" once with that NG WORD text), then\n"
    "writes the files asked for. Prints \"total N\" (entries loaded) and \"deleted M\"\n"
    "(entries deleted by all passes) on standard output.\n"
    "\n"
    "  -e TEXT       an NG WORD text given inline; one NG word per line\n"
    "  -w FILE       an NG WORD text read from FILE byte for byte (CR LF stays CR LF)\n"
    "  --new-pw OUT  write the remaining passwords to OUT\n"
    "  --hazure OUT  write the deleted passwords to OUT\n"
    "  --nglog OUT   write the log of the applied NG WORD texts to OUT\n"
    "  --stats FILE  count what each NG word does and write the table to FILE\n"
    "                (CR LF ends, like the other files), or to standard output for -\n"
    "  --dry-run     run every pass and print the counts (to standard output unless\n"
    "                --stats names a file) and the total and deleted lines, but\n"
    "                write none of --new-pw, --hazure, --nglog\n"
    "  --look-alike  every literal letter or digit of an NG word also accepts the\n"
    "                characters that read like it in a password:\n"
    "                  0 O   1 I L   2 Z   3 E   4 A   5 S   6 G   7 T   8 B\n"
    "                each pair both ways: a literal O also accepts 0, a literal 1\n"
    "                accepts I and L, a literal I accepts 1 (but not L). Class\n"
    "                codes are unchanged. So SEX also deletes 5EX, S3X and 53X.\n"
    "  --stream      read the password file a block at a time and never hold it\n"
    "                whole, so a list of any size runs in bounded memory; every\n"
    "                pass is applied to each block on all cores and the outputs are\n"
    "                written in order while reading. The results are those of the\n"
    "                run without --stream, byte for byte. PASSWORD_FILE - reads\n"
    "                standard input; --new-pw - writes the remaining passwords to\n"
    "                standard output (the total and deleted lines then go to\n"
    "                standard error). A file output is still replaced only when the\n"
    "                whole input has been read, but standard output cannot be: what\n"
    "                was written there stays written even if the command fails later.\n"
    "                A failed read of the input is exit status 3, with no file replaced.\n"
    "  --help, -h    show this help and do nothing else\n"
    "  --            end of options: what follows is the password file\n"
    "\n"
    "The table of --stats is tab-separated with a header line; per pass one row\n"
    "for each NG word in order: pass number, line number within the NG WORD text,\n"
    "the NG word as written (a tab shown as \\t, other control bytes as \\xNN), the\n"
    "entries it matches among those remaining when the pass began, the entries\n"
    "only it matches (removing the word would keep them), and the first entry it\n"
    "matches. Then a row with \"total\" for line: the entries the pass deleted,\n"
    "the entries one word alone matched, and the first entry deleted.\n"
    "While counting, standard error warns of an NG word that alone deletes more\n"
    "than 5 % of the entries remaining at its pass, and of one whose every match\n"
    "an earlier word of the same pass also matches (it adds nothing). Warnings\n"
    "never change what is deleted, nor the exit status.\n"
    "\n"
    "Options may come before or after the password file; --new-pw=OUT works too.\n"
    "Everything that can be checked is checked before the password file is loaded:\n"
    "the same file named twice, an output that is the password file or an -w file,\n"
    "an NG word longer than 15 bytes, an output whose folder does not exist (also\n"
    "in a dry run, which then still writes none of them).\n"
    "Outputs are written in the order new-pw, hazure, nglog, stats; the first that\n"
    "fails stops the command and the later ones are not written. A file that\n"
    "cannot be written is left exactly as it was.\n"
    "\n"
    "Exit status: 0 done; 2 bad usage or an -w file that cannot be read;\n"
    "3 the password file cannot be read; 4 an NG word is longer than 15 bytes;\n"
    "5 an output cannot be written; 1 an unexpected failure.\n";

}  // namespace

// Adds the quotes and nothing else: control bytes or quotes inside the name go out as they are.
// Text that may hold such bytes goes through EscapeField first, as ReportTooLong does with an NG
// word.
std::string Quoted(std::string_view name) {
  std::string s;
  s.reserve(name.size() + 2);
  s += '"';
  s += name;
  s += '"';
  return s;
}

// Why a file that would not open is no use, where that can be told.
std::string Why(const fs::path& path) {
  // The error_code overload keeps a failed status query from throwing, so the message about the
  // file still gets out. Any other cause, such as missing permission, gives an empty string and
  // the message simply ends after the name.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return ": no such file";
  if (status.type() == fs::file_type::directory) return ": it is a folder";
  return {};
}

namespace {

// The file's bytes exactly; false when it cannot be opened or read.
bool ReadWholeFile(const fs::path& path, std::string& bytes) {
  std::FILE* f = OpenFileForRead(path);
  if (f == nullptr) return false;
  bytes.clear();
  // Reads 65536 bytes at a time, so a file of 100000 bytes arrives as 65536 and then 34464.
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // After an error the bytes read so far are still in the caller's string, so the result must be
  // checked before using it.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Fills the text of the -w passes; those of -e have theirs already. It has to run before
// CheckWordLengths and before the passes compile, since both take pass.text as it stands. The
// first unreadable file ends it.
bool ReadNgWordFiles(BatchCommand& cmd, std::ostream& err) {
  for (NgPass& pass : cmd.passes) {
    if (!pass.fromFile) continue;
    if (!ReadWholeFile(pass.arg.path, pass.text)) {
      err << "voridngword: cannot read NG word file " << Quoted(pass.arg.text)
          << Why(pass.arg.path) << "\n";
      return false;
    }
  }
  return true;
}

// A spelling of the path that two names of one file share, as far as can be
// told without the file existing.
fs::path Comparable(const fs::path& path) {
  std::error_code ec;
  // Resolves links in the part of the path that exists and tidies the rest by its spelling, so a
  // new file named "out.txt" and "./out.txt" compares equal. If that fails, the absolute path is
  // tidied by spelling alone.
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) p = fs::absolute(path, ec).lexically_normal();
#ifdef _WIN32
  // Windows file names ignore case.
  std::wstring s = p.native();
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  p = s;
#endif
  return p;
}

// Tells whether two names lead to one file. When both exist the file system decides, which also
// catches links; when neither does, or a query fails, the normalized spellings are compared.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const bool aExists = fs::exists(a, ea);
  const bool bExists = fs::exists(b, eb);
  if (aExists && bExists) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  } else if (aExists != bExists && !ea && !eb) {
    // One is there and the other is not, and both answers are certain, so they cannot be the same
    // file.
    return false;
  }
  return Comparable(a) == Comparable(b);
}

// Refuses an output that would overwrite another output or an input.
bool CheckDistinctFiles(const BatchCommand& cmd, std::ostream& err) {
  // Compares an output with the password file, the -w files and then the outputs before it, so a
  // pair of outputs is looked at once. Standard output and standard input have no path to compare
  // and are left out. A dry run is checked in the same way.
  for (std::size_t k = 0; k < kOutputKinds; ++k) {
    const auto& out = cmd.outputs[k];
    if (!out) continue;
    const auto kind = static_cast<OutputKind>(k);
    if (cmd.ToStandardOutput(kind)) continue;
    if (!cmd.ReadsStandardInput() && SameFile(out->path, cmd.passwordFile->path)) {
      err << "voridngword: " << OutputOption(kind) << " " << Quoted(out->text)
          << " is the password file; nothing done\n";
      return false;
    }
    for (const NgPass& pass : cmd.passes) {
      if (pass.fromFile && SameFile(out->path, pass.arg.path)) {
        err << "voridngword: " << OutputOption(kind) << " " << Quoted(out->text)
            << " is the NG word file of -w; nothing done\n";
        return false;
      }
    }
    // Only the earlier outputs: with k = 2 it compares with 0 and 1, and the pair of 2 and 3 is
    // met when k reaches 3. The message thus names the earlier option first.
    for (std::size_t j = 0; j < k; ++j) {
      const auto& other = cmd.outputs[j];
      if (other && !cmd.ToStandardOutput(static_cast<OutputKind>(j)) && SameFile(out->path, other->path)) {
        err << "voridngword: " << OutputOption(static_cast<OutputKind>(j)) << " and "
            << OutputOption(kind) << " name the same file " << Quoted(out->text)
            << "; nothing done\n";
        return false;
      }
    }
  }
  return true;
}

// Parses the text again to quote the word, because callers hold only its line number. If no parsed
// line has that number, the message leaves out the word and still gives the line and the limit.
void ReportTooLong(const NgPass& pass, std::size_t index, std::uint32_t lineNumber,
                   std::ostream& err) {
  err << "voridngword: " << pass.Describe(index) << ", line " << lineNumber;
  for (const NgWordLine& line : ParseNgWords(pass.text)) {
    if (line.lineNumber == lineNumber) {
      // The size is that of the raw word, not of the escaped form shown: a tab is printed as two
      // characters but counts as one byte.
      err << ": NG word " << Quoted(EscapeField(line.text)) << " has " << line.text.size()
          << " bytes";
      break;
    }
  }
  err << "; an NG word may have at most " << kMaxNgWordBytes << " bytes\n";
}

// The pass refuses such a text too; finding it first saves a long load.
bool CheckWordLengths(const BatchCommand& cmd, std::ostream& err) {
  for (std::size_t i = 0; i < cmd.passes.size(); ++i) {
    // 0 means that no line is too long, which works because real line numbers start at 1. Only the
    // first offending line of the first offending pass is reported.
    const std::uint32_t line = FirstTooLongLine(ParseNgWords(cmd.passes[i].text));
    if (line != 0) {
      ReportTooLong(cmd.passes[i], i, line, err);
      return false;
    }
  }
  return true;
}

// Catches the usual reasons for a failed create before the long load. It tests for folders only
// and creates nothing, so a create can still fail later, and WriteOutputs reports that.
bool CheckOutputFolders(const BatchCommand& cmd, std::ostream& err) {
  for (std::size_t k = 0; k < kOutputKinds; ++k) {
    const auto& out = cmd.outputs[k];
    if (!out || cmd.ToStandardOutput(static_cast<OutputKind>(k))) continue;
    const char* what = OutputName(static_cast<OutputKind>(k));
    std::error_code ec;
    if (fs::is_directory(out->path, ec)) {
      err << "voridngword: cannot create " << what << " " << Quoted(out->text)
          << ": it is a folder; nothing done\n";
      return false;
    }
    fs::path folder = out->path.parent_path();
    // A bare name such as "out.txt" has an empty parent path, which is_directory would not accept;
    // the file goes to the current folder.
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) {
      err << "voridngword: cannot create " << what << " " << Quoted(out->text)
          << ": its folder does not exist; nothing done\n";
      return false;
    }
  }
  return true;
}

// One progress line on err, rewritten in place; only for stages that last.
class ProgressLine {
 public:
  // The stream is kept by reference, so err must outlive this object and the callbacks that Stage
  // hands out.
  ProgressLine(std::ostream& err, const BatchSettings& settings)
      : enabled_(settings.showProgress), state_(std::make_shared<State>(err, settings.progressDelay)) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Finish(); }

  // Starts a new stage and returns its callback, or an empty one when progress is off. The
  // callbacks share one State, so one kept from an earlier stage would report under the newest
  // label.
  ProgressFn Stage(std::string label) {
    if (!enabled_) return {};
    // Before the lock below is taken: Finish locks the same mutex, and a std::mutex locked twice
    // by one thread would deadlock.
    Finish();
    {
      std::lock_guard lock(state_->mutex);
      state_->label = std::move(label);
      state_->start = std::chrono::steady_clock::now();
      // -1 is no real percentage, so a report of 0 % still differs from it and is shown.
      state_->lastPercent = -1;
    }
    // Holds the State by shared_ptr, so the callback stays usable even if it outlives the
    // ProgressLine.
    return [state = state_](std::uint64_t done, std::uint64_t total) { state->Report(done, total); };
  }

  // Clears the line, if one is shown, so messages and the prompt start clean.
  void Finish() {
    std::lock_guard lock(state_->mutex);
    // Width 0 means that nothing is on the line, so calling this again writes nothing. Run calls
    // it before its messages and the destructor calls it once more.
    if (state_->width == 0) return;
    state_->err << '\r' << std::string(state_->width, ' ') << '\r' << std::flush;
    state_->width = 0;
  }

 private:
  struct State {
    State(std::ostream& e, std::chrono::milliseconds d) : err(e), delay(d) {}
    void Report(std::uint64_t done, std::uint64_t total) {
      // Without a total there is no percentage, and the division below would be by zero.
      if (total == 0) return;
      std::lock_guard lock(mutex);
      // A stage that ends within the delay shows no line at all.
      if (std::chrono::steady_clock::now() - start < delay) return;
      // Rounded down and capped: 3 of 8 gives 37, and 9 of 8 counts as 8 of 8 and gives 100. Since
      // an unchanged percentage is dropped below, a stage whose count only rises writes at most
      // 101 lines however often it reports.
      const int percent = static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
      if (percent == lastPercent) return;
      lastPercent = percent;
      const std::string line = "voridngword: " + label + " " + std::to_string(percent) + "%";
      err << '\r' << line << std::flush;
      // Keeps the longest line since the last clearing, so that Finish blanks all of it.
      // "voridngword: loading 7%" takes 23 columns and the same line at 100% takes 25.
      width = std::max(width, line.size());
    }
    // Guards the label, start, lastPercent and width as well as the writes to err, so reports from
    // several threads cannot mix on the line.
    std::mutex mutex;
    std::ostream& err;
    std::chrono::milliseconds delay;
    std::string label;
    std::chrono::steady_clock::time_point start;
    int lastPercent = -1;
    std::size_t width = 0;
  };

  bool enabled_;
  std::shared_ptr<State> state_;
};

}  // namespace

// Returns true when the load failed and the caller has to stop, false for a loaded list. The
// switch has no default: a new LoadResult without a case here would stop the caller without a
// message.
bool ReportLoadFailure(const LoadOutcome& outcome, const BatchArg& file, std::ostream& err) {
  switch (outcome.result) {
    case LoadResult::kLoaded:
      return false;
    case LoadResult::kOpenedFailed:
      err << "voridngword: cannot open password file " << Quoted(file.text) << Why(file.path)
          << "\n";
      break;
    case LoadResult::kReadFailed:
      err << "voridngword: a read error part way through password file " << Quoted(file.text)
          << "\n";
      break;
    case LoadResult::kTableFailed:
      err << "voridngword: not enough memory to hold password file " << Quoted(file.text) << "\n";
      break;
    case LoadResult::kFlagsFailed:
      err << "voridngword: read " << outcome.count << " entries of password file "
          << Quoted(file.text) << " but found no memory for their deleted flags\n";
      break;
  }
  return true;
}

void ReportTextCut(const BatchArg& file, std::uint64_t line, std::uint64_t unreadBytes, std::ostream& err) {
  if (line == 0) return;
  err << "voridngword: warning: password file " << Quoted(file.text) << ": a Ctrl-Z on line " << line
      << " ends the text; the " << unreadBytes << " bytes after it were not read\n";
}

// The file at path is replaced by Commit, not by Create. Write's outcome is not looked at here: a
// failure after Create has to show in what Commit returns.
SaveResult SaveText(const fs::path& path, std::string_view text, Durability durability) {
  AtomicTextWriter writer(LineEnds::kLfToCrLf, durability);
  if (!writer.Create(path)) return SaveResult::kCreateFailed;
  writer.Write(text);
  return writer.Commit();
}

namespace {

// What the passes leave behind for the outputs.
// The NG log, or the table when it goes to a file.
SaveResult SaveTextOutput(OutputKind kind, const fs::path& path, const NgLog& log, const std::string& stats,
                          Durability durability) {
  // Only for these two kinds. The entry files are saved together by SaveEntryFiles, and any kind
  // other than kNgLog would get the table here.
  return kind == kNgLog ? SaveNgLog(path, log, durability) : SaveText(path, stats, durability);
}

}  // namespace

// A dry run writes only what describes it.
bool Writes(const BatchCommand& cmd, std::size_t kind) {
  return cmd.outputs[kind] && (!cmd.dryRun || kind == kStats);
}

// Asks save for the outputs in the order of OutputKind and stops at the first failure. Files saved
// before it stay replaced; the later ones are named as not written. The caller decides in save
// whether to write now or to hand back a result it already has.
int WriteOutputs(const BatchCommand& cmd, const std::function<SaveResult(OutputKind)>& save, std::ostream& err) {
  for (std::size_t k = 0; k < kOutputKinds; ++k) {
    if (!Writes(cmd, k)) continue;
    const auto& out = cmd.outputs[k];
    const auto kind = static_cast<OutputKind>(k);
    const SaveResult result = save(kind);
    if (result == SaveResult::kSaved) continue;
    if (result == SaveResult::kCreateFailed) {
      err << "voridngword: cannot create " << OutputName(kind) << " " << Quoted(out->text) << "\n";
    } else {
      err << "voridngword: writing " << OutputName(kind) << " " << Quoted(out->text)
          << " failed (disk full?); the file there, if any, was left as it was\n";
    }
    std::string skipped;
    for (std::size_t j = k + 1; j < kOutputKinds; ++j) {
      if (!Writes(cmd, j)) continue;
      // Puts the comma before the second and later names only, giving "a, b" with none at the end.
      skipped += skipped.empty() ? "" : ", ";
      skipped += OutputName(static_cast<OutputKind>(j));
    }
    if (!skipped.empty()) err << "voridngword: not written: " << skipped << "\n";
    return kExitOutput;
  }
  return kExitOk;
}

namespace {

int Run(const std::vector<BatchArg>& args, std::ostream& out, std::ostream& err,
        const BatchSettings& settings) {
  BatchCommand cmd;
  // Any status but kGoOn is final, including kExitOk after --help.
  if (const int status = PrepareBatch(args, cmd, out, err); status != kGoOn) return status;
  if (cmd.stream) return RunStream(cmd, out, err, settings);

  PasswordList list;
  NgLog log;
  std::uint32_t deleted = 0;
  ProgressLine progress(err, settings);

  CompileOptions compile;
  compile.lookAlike = cmd.lookAlike;
  // The first pass's words compile while the file loads.
  std::future<PreparedPass> firstPass;
  if (!cmd.passes.empty()) {
    try {
      // The task reads cmd and compile by reference. Both are declared before firstPass, and a
      // future from std::async waits in its destructor, so an early return, as after a failed
      // load, first lets the compile finish.
      firstPass = std::async(std::launch::async, [&] { return PreparedPass(cmd.passes[0].text, compile); });
    } catch (const std::system_error&) {
      // No thread for it: the pass compiles when it comes.
    }
  }
  const LoadOutcome loaded = LoadPasswordFile(cmd.passwordFile->path, list, progress.Stage("loading"));
  // Clears the progress line first, so that the messages below start on an empty one.
  progress.Finish();
  if (ReportLoadFailure(loaded, *cmd.passwordFile, err)) return kExitPasswordFile;
  ReportTextCut(*cmd.passwordFile, loaded.cutAtLine, loaded.unreadBytes, err);

  // The table goes out pass by pass on standard output, or at the end to its file.
  std::string table;
  if (cmd.counts()) table = StatsHeader();
  auto flushTable = [&] {
    if (!cmd.statsToStdout) return;
    out << table << std::flush;
    // Emptied once shown, so the next flush prints only new rows. When the table goes to a file
    // this is not reached, and the rows pile up until WriteOutputs saves them.
    table.clear();
  };
  flushTable();

  // NEW-PW and HAZURE, or the one of them written: saved together, one
  // written while the other goes to the disk, still replaced in that order
  // and HAZURE not at all if NEW-PW fails.
  std::vector<EntryFile> entryFiles;
  // The number is the deleted flag of the entries to write: 0 for those that remain, 1 for the
  // deleted. NEW-PW goes in first, and the lookup of the results at the end counts on that.
  if (Writes(cmd, kNewPw)) entryFiles.push_back({cmd.outputs[kNewPw]->path, 0});
  if (Writes(cmd, kHazure)) entryFiles.push_back({cmd.outputs[kHazure]->path, 1});
  std::optional<std::vector<SaveResult>> entriesSaved;
  std::exception_ptr saveFailure;  // thrown by a save beside the pass

  for (std::size_t i = 0; i < cmd.passes.size(); ++i) {
    const NgPass& pass = cmd.passes[i];
    FilterOptions options;
    options.threads = settings.threads;
    options.progress = progress.Stage("pass " + std::to_string(i + 1));
    options.compile = compile;
    PassCounter counter;
    if (cmd.counts()) options.observer = &counter;
    // A future gives its result once, so only the first pass takes it; without a thread, valid()
    // is false and the words compile here. An exception from the compile in the background comes
    // out of get().
    const PreparedPass prepared = i == 0 && firstPass.valid() ? firstPass.get() : PreparedPass(pass.text, compile);
    // The last pass's flags are final block by block, so the save starts
    // beside it: its writes, and the disk, need not wait for the whole pass.
    FinalFlags finalFlags;
    std::thread save;
    // Only the last pass qualifies, because a later pass could still delete an entry already
    // written as remaining. A text with a too long word is refused, so no save is started for it.
    if (i + 1 == cmd.passes.size() && !entryFiles.empty() && prepared.tooLongLine() == 0) {
      try {
        save = std::thread([&] {
          try {
            entriesSaved = SaveEntryFiles(entryFiles, list, settings.durability, &finalFlags);
          } catch (...) {
            // An exception leaving a thread's function would end the program. It is kept here and
            // thrown again after the counts are printed.
            saveFailure = std::current_exception();
          }
        });
        // Set only once the thread exists; if starting it throws, the pass runs without reporting
        // its blocks.
        options.blockDone = [&](std::uint32_t begin, std::uint32_t end) { finalFlags.Done(begin, end); };
      } catch (const std::system_error&) {
        // No thread: the save comes after the pass.
      }
    }
    // The save is joined however the pass ends; a pass that throws cancels it.
    struct SaveBesideThePass {
      // besidePass is declared after save and finalFlags, so it is destroyed before them. The
      // thread is therefore joined while the flags still exist, and before the destructor of
      // std::thread, which would end the program on an unjoined thread.
      std::thread& save;
      FinalFlags& flags;
      bool ran = false;
      ~SaveBesideThePass() {
        if (!save.joinable()) return;
        if (ran) {
          // Releases whatever the pass did not report block by block, as may happen with an empty
          // text; otherwise the save could wait for it without end and the join with it.
          flags.AllDone();
        } else {
          flags.Cancel();  // nothing is replaced
        }
        save.join();
      }
    } besidePass{save, finalFlags};
    const FilterOutcome outcome = RunNgFilter(prepared, deleted, list, log, options);
    // Stays false only if RunNgFilter threw. A refusal returned as an outcome counts as having
    // run.
    besidePass.ran = true;
    progress.Finish();
    if (outcome.result == FilterResult::kTooLong) {
      ReportTooLong(pass, i, outcome.tooLongLine, err);
      return kExitNgWord;
    }
    if (cmd.counts()) {
      // A pass that never reached an entry (an empty text, an empty list)
      // counted nothing: a totals row of nothing.
      AppendStatsRows(table, i + 1, prepared.lines(), counter.counts());
      flushTable();
      WriteWarnings(err, pass.Describe(i), prepared.lines(), counter.counts());
    }
  }

  // Printed before any failure to save is reported, so the counts appear even when an output could
  // not be written. By now the save beside the last pass has been joined, and entriesSaved and
  // saveFailure can be read without a lock.
  out << "total " << list.entryCount() << "\n"
      << "deleted " << deleted << "\n"
      << std::flush;
  // Leaves for RunBatch, which returns 1; the NG log and a table meant for a file are then not
  // written.
  if (saveFailure) std::rethrow_exception(saveFailure);
  // The save was not started beside a pass: there were no passes, or no thread could be had.
  if (!entriesSaved && !entryFiles.empty()) entriesSaved = SaveEntryFiles(entryFiles, list, settings.durability);
  return WriteOutputs(
      cmd,
      [&](OutputKind kind) {
        if (kind == kNewPw || kind == kHazure) {
          // Results end at the first failure; a file after it was not tried.
          const std::size_t at = kind == kHazure && Writes(cmd, kNewPw) ? 1 : 0;
          // With both files asked for, NEW-PW is result 0 and HAZURE result 1; with --hazure
          // alone, HAZURE is result 0. WriteOutputs asks only for outputs that Writes accepts, so
          // entriesSaved holds a value here.
          return at < entriesSaved->size() ? (*entriesSaved)[at] : SaveResult::kWriteFailed;
        }
        return SaveTextOutput(kind, cmd.outputs[kind]->path, log, table, settings.durability);
      },
      err);
}

}  // namespace

// Parses and checks everything that needs no password list, cheapest first, and returns kGoOn or
// the exit status to end with. On kGoOn, cmd holds the text of all passes.
int PrepareBatch(const std::vector<BatchArg>& args, BatchCommand& cmd, std::ostream& out,
                 std::ostream& err) {
  if (!ParseBatchArgs(args, cmd, err)) {
    err << "Try 'voridngword --help'.\n";
    return kExitUsage;
  }
  if (cmd.help) {
    out << kUsage;
    return kExitOk;
  }
  // A dry run shows its counts; with no file named for them, here.
  if (cmd.dryRun && !cmd.outputs[kStats]) cmd.statsToStdout = true;
  // The two would mix in one stream. A dry run is let through because it does not write NEW-PW.
  if (cmd.statsToStdout && cmd.ToStandardOutput(kNewPw) && !cmd.dryRun) {
    err << "voridngword: --new-pw - and the statistics would both go to standard output\n"
           "Try 'voridngword --help'.\n";
    return kExitUsage;
  }
  // The order matters: the word lengths can be checked only after the files have been read. The ||
  // stops at the first problem, so one run reports one of them.
  if (!ReadNgWordFiles(cmd, err) || !CheckDistinctFiles(cmd, err)) return kExitUsage;
  if (!CheckWordLengths(cmd, err)) return kExitNgWord;
  if (!CheckOutputFolders(cmd, err)) return kExitOutput;
  return kGoOn;
}

BatchArg BatchArg::FromBytes(std::string bytes) {
  BatchArg arg;
  // The path is made before bytes is moved from; after the move its content is no longer
  // dependable.
  arg.path = fs::path(bytes);
  arg.text = std::move(bytes);
  return arg;
}

// A view of a constant that lives as long as the program, so callers may keep it.
std::string_view BatchUsage() { return kUsage; }

int RunBatch(const std::vector<BatchArg>& args, std::ostream& out, std::ostream& err,
             const BatchSettings& settings) {
  try {
    // An exception unwinds Run before a handler below prints, so the progress line has been
    // cleared and a running save joined by then.
    return Run(args, out, err, settings);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise take it and print
    // what() instead.
    err << "voridngword: out of memory\n";
  } catch (const std::exception& e) {
    err << "voridngword: " << e.what() << "\n";
  }
  return 1;
}

// For callers with plain byte strings: converts them in order and goes on as the overload above,
// with the same statuses.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const BatchSettings& settings) {
  std::vector<BatchArg> converted;
  converted.reserve(args.size());
  for (const std::string& a : args) converted.push_back(BatchArg::FromBytes(a));
  return RunBatch(converted, out, err, settings);
}

}  // namespace vng
