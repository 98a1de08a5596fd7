// vng_bench: the speed benchmark. "run" generates the workload, runs every
// tool on the same files (each as its own process, so peak memory is its
// own), checks that each deletes exactly what ours deletes and prints one
// table. The other subcommands are the pieces "run" starts.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/bench_data.h"
#include "cli/batch.h"
#include "filter/ng_filter.h"
#include "filter/ng_pass.h"
#include "filter/ng_word.h"
#include "filter/ng_word_set.h"
#include "filter/matcher/compiled_words.h"
#include "filter/ng_words.h"
#include "list/password_list.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds from t until now, on the steady clock, which does not jump when the system time is set.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The bytes of a file as they are, CR LF included. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses the words one by one for the subcommands that build an NgWordSet themselves. Engine's
// timed part does not come through here: it hands the raw text to PreparedPass.
std::vector<vng::NgWord> ReadWords(const fs::path& path) {
  std::vector<vng::NgWord> words;
  for (const vng::NgWordLine& line : vng::ParseNgWords(ReadAll(path))) words.push_back(vng::ParseNgWord(line.text));
  return words;
}

// Fills list and says whether that worked. The complaint goes to standard error because standard
// output holds the "name value" lines that Spawn reads back.
bool Load(const fs::path& path, vng::PasswordList& list) {
  const vng::LoadOutcome outcome = vng::LoadPasswordFile(path, list);
  if (outcome.result != vng::LoadResult::kLoaded) {
    std::cerr << "cannot load " << path << "\n";
    return false;
  }
  return true;
}

// engine PASSWORDS WORDS THREADS: one pass through the deletion pass itself.
int Engine(const fs::path& passwords, const fs::path& wordsFile, unsigned threads) {
  vng::PasswordList list;
  auto t = Clock::now();
  if (!Load(passwords, list)) return 1;
  const double load = Since(t);
  // The bytes are fetched before the clock is restarted, so the timed part begins with the text
  // already in memory and disk reads of the word file stay out of it.
  const std::string text = ReadAll(wordsFile);
  std::uint32_t deleted = 0;
  vng::NgLog log;
  vng::FilterOptions options;
  options.threads = threads;
  // "seconds" is the whole of it (words read, compiled, the pass run);
  // "compile" the part before the pass, which runs on one thread.
  t = Clock::now();
  const vng::PreparedPass prepared(text, options.compile);
  // Both figures count from the same start, so "seconds" includes "compile": a compile of 0.01 s
  // and a pass of 0.04 s give 0.01 and 0.05. JobTable relies on this when it subtracts one from
  // the other.
  const double compile = Since(t);
  const vng::FilterOutcome outcome = vng::RunNgFilter(prepared, deleted, list, log, options);
  const double pass = Since(t);
  if (outcome.result != vng::FilterResult::kRan) return 1;
  // The driver looks these names up in the tool's output: "seconds" picks the fastest run and
  // "deleted" is compared between tools. Renaming one here means renaming it there.
  std::printf("deleted %u\nseconds %.4f\nload %.4f\ncompile %.4f\n", deleted, pass, load, compile);
  // Compiles the set a second time just to describe it, after all clocks have been read, and
  // writes to standard error so that the result lines stay as they are.
  if (std::getenv("VNG_BENCH_LAYOUT")) std::fprintf(stderr, "%s\n", vng::NgWordSet::Compile(ReadWords(wordsFile)).Dump().c_str());
  return 0;
}

// job PASSWORDS WORDS THREADS durable|cache OUTDIR: the whole batch command
// (load, pass, NEW-PW and HAZURE) in this process, the pass on THREADS
// threads; "cache" leaves out the flushes to the disk.
int Job(const fs::path& passwords, const fs::path& wordsFile, unsigned threads, const std::string& durability,
        const fs::path& outDir) {
  vng::BatchSettings settings;
  settings.threads = threads;
  // Only the exact word "cache" drops the flushes; whatever else is given counts as durable.
  settings.durability = durability == "cache" ? vng::Durability::kCacheOnly : vng::Durability::kToDisk;
  std::ostringstream out, err;
  const auto t = Clock::now();
  // The batch command gets its arguments as a user would type them, but its output is caught in
  // strings, so that its own lines do not mix with the ones printed below.
  const int status = vng::RunBatch({passwords.string(), "-w", wordsFile.string(), "--new-pw",
                                    (outDir / "job-new.txt").string(), "--hazure", (outDir / "job-haz.txt").string()},
                                   out, err, settings);
  const double seconds = Since(t);
  if (status != 0) {
    std::cerr << err.str();
    return 1;
  }
  std::istringstream lines(out.str());
  std::string name, value;
  // Reads the report as pairs of words and passes on just the deleted count, which JobTable
  // compares with the pass. The time comes from the clock around RunBatch instead.
  while (lines >> name >> value) {
    if (name == "deleted") std::printf("deleted %s\n", value.c_str());
  }
  std::printf("seconds %.4f\n", seconds);
  return 0;
}

// matcher PASSWORDS WORDS [portable|sse2|avx2][,prefilter|,noprefilter]
// [,batchprefilter|,nobatchprefilter][,hotprefilter|,nohotprefilter][,wide]
// [,buckets=N][,width=N][,hot=N][,hitcost=NS][,screen|,noscreen][,screenbits=N][,stride=N]:
// the compiled set alone, compiled once, then the fastest of five marking
// runs over every entry; the prefilter forced or forbidden on request, for
// the whole set, for the batch's words beside the key tables or for the
// keyed words hit most; wide: the 64-entry batch in place of the shift-and
// machine; buckets and width: the prefilter's most buckets and its one
// window width; hot and hitcost: the most keyed words it takes beside the
// batch and what each of their hits is taken to cost; screen: the quad
// screen wherever the words allow it, screenbits its largest table, of
// either form: to see what the compiler's own choice is worth.
int Matcher(const fs::path& passwords, const fs::path& wordsFile, const std::string& isa) {
  // The list is loaded before any clock starts; only the compile and the marking runs are timed.
  vng::PasswordList list;
  if (!Load(passwords, list)) return 1;
  vng::CompileOptions options;
  std::string rest = isa;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string token = rest.substr(0, comma);
    // Cuts one token off the front each round: "avx2,wide" gives "avx2" and leaves "wide", then
    // gives "wide" and leaves nothing, which ends the loop. A token that fits none of the tests
    // below changes no option.
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    if (token == "portable") options.tuning.instructionSet = vng::InstructionSet::kPortable;
    if (token == "sse2") options.tuning.instructionSet = vng::InstructionSet::kSse2;
    if (token == "avx2") options.tuning.instructionSet = vng::InstructionSet::kAvx2;
    if (token == "prefilter") options.tuning.prefilter = vng::PrefilterUse::kAlways;
    if (token == "noprefilter") options.tuning.prefilter = vng::PrefilterUse::kNever;
    // Forcing and forbidding go through the compiler's cost figures. For the batch's words, 0
    // forces the prefilter and infinity forbids it; for the hot words further down it is an
    // infinite hit cost that forces it and a limit of 0 words that forbids it.
    if (token == "batchprefilter") options.tuning.prefilterForBatchCost = 0;
    if (token == "nobatchprefilter") options.tuning.prefilterForBatchCost = std::numeric_limits<double>::infinity();
    if (token == "wide") options.tuning.shiftAndMostPositions = 0;
    if (token == "hotprefilter") options.tuning.prefilterHitCost = std::numeric_limits<double>::infinity();
    if (token == "nohotprefilter") options.tuning.prefilterHotWords = 0;
    if (token.rfind("hitcost=", 0) == 0) options.tuning.prefilterHitCost = std::stod(token.substr(8));
    if (token.rfind("hot=", 0) == 0) options.tuning.prefilterHotWords = std::stoul(token.substr(4));
    if (token == "screen") options.tuning.screen = vng::ScreenUse::kAlways;
    if (token == "noscreen") options.tuning.screen = vng::ScreenUse::kNever;
    // rfind(prefix, 0) == 0 asks whether the token starts with the prefix, and the number in
    // substr is the length of that prefix, 11 for "screenbits=". The two must be changed together.
    if (token.rfind("screenbits=", 0) == 0) {
      options.tuning.screenMostBits = std::stoi(token.substr(11));
      // The limit for the byte form is only ever lowered to N, never raised: if it is already
      // smaller than N it stays as it is.
      options.tuning.screenMostByteBits = std::min(options.tuning.screenMostByteBits, options.tuning.screenMostBits);
    }
    if (token.rfind("stride=", 0) == 0) options.tuning.screenStride = std::stoi(token.substr(7));
    if (token.rfind("buckets=", 0) == 0) options.tuning.prefilterMostBuckets = std::stoi(token.substr(8));
    // Sets the least width and the width to the same N, which leaves the prefilter one width to
    // use.
    if (token.rfind("width=", 0) == 0) options.tuning.prefilterLeastWidth = options.tuning.prefilterWidth = std::stoi(token.substr(6));
  }
  const std::vector<vng::NgWord> words = ReadWords(wordsFile);
  // The words are parsed before this point, so "compile" here is NgWordSet::Compile alone, less
  // than what engine reports under the same name.
  auto t = Clock::now();
  const vng::NgWordSet set = vng::NgWordSet::Compile(words, options);
  const double compile = Since(t);
  const std::size_t n = list.entryCount();
  std::vector<std::uint8_t> flags(n);
  // Larger than any time a run can take, so the first run always replaces it.
  double best = 1e300;
  std::uint32_t marked = 0;
  for (int run = 0; run < 5; ++run) {
    // Each run starts from cleared flags, one byte per entry, and the clearing is done before the
    // clock starts.
    std::fill(flags.begin(), flags.end(), 0);
    t = Clock::now();
    marked = set.MarkMatches({list.slots(), n * vng::kSlotSize}, flags);
    best = std::min(best, Since(t));
  }
  // The time per entry comes from the fastest run: 0.05 s over 10,000,000 entries is 5.0 ns. The
  // marked count is printed as "deleted", the name the other subcommands use.
  std::printf("deleted %u\nseconds %.4f\ncompile %.4f\nns_per_entry %.1f\n", marked, best, compile, best * 1e9 / static_cast<double>(n));
  std::fprintf(stderr, "%s\n", set.Dump().c_str());
  return 0;
}

// crowd PASSWORDS WORDS THREADS: what the machine gives THREADS threads
// that share no work. The set compiled once, its one-thread pass timed
// alone (fastest of five), then the same whole pass on THREADS threads at
// once, each over all entries into flags of its own, started together (the
// better of two rounds). No split of one pass can do better than these
// threads do: "capacity" is the work they did over the work of one alone in
// the same time (THREADS when nothing is shared, fewer where the cores
// share a clock, caches or the memory), "of_ideal" that over THREADS.
int Crowd(const fs::path& passwords, const fs::path& wordsFile, unsigned threads) {
  vng::PasswordList list;
  if (!Load(passwords, list)) return 1;
  const vng::NgWordSet set = vng::NgWordSet::Compile(ReadWords(wordsFile));
  const std::size_t n = list.entryCount();
  const std::span<const char> slots{list.slots(), n * vng::kSlotSize};
  // One whole marking pass over all entries into the caller's flags. Both the lone runs and the
  // threads below use it, so their times cover the same work and can be divided by each other.
  auto pass = [&](std::vector<std::uint8_t>& flags) {
    std::fill(flags.begin(), flags.end(), 0);
    const auto t = Clock::now();
    set.MarkMatches(slots, flags);
    return Since(t);
  };
  // A flag vector per thread keeps the threads from writing to the same results; what they have in
  // common, the set and the slots, is only read. THREADS must be at least 1, since flags[0] and
  // took.front() are used.
  std::vector<std::vector<std::uint8_t>> flags(threads, std::vector<std::uint8_t>(n));
  double alone = 1e300;
  for (int run = 0; run < 5; ++run) alone = std::min(alone, pass(flags[0]));
  // Two rounds, the better kept: other work on the machine only takes away.
  double capacity = 0;
  std::vector<double> took;
  for (int round = 0; round < 2; ++round) {
    std::vector<double> each(threads, 0);
    // Counts the threads that have started. Each adds itself and then spins until the count is
    // complete, so no pass begins while another thread is still being created. Spinning rather
    // than sleeping keeps wake-up delays out of the start.
    std::atomic<unsigned> ready{0};
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
      pool.emplace_back([&, k] {
        ready.fetch_add(1);
        while (ready.load() < threads) {
        }
        each[k] = pass(flags[k]);
      });
    }
    // Joining comes before each is read: the threads write their times into it without a lock,
    // each into its own element.
    for (std::thread& t : pool) t.join();
    double worth = 0;
    // A thread that needs longer than the lone pass counts for less than one. With 0.10 s alone
    // and four threads at 0.125 s each, the sum is 4 x 0.8 = 3.2, printed as capacity 3.20 and
    // 80.0 % of ideal.
    for (const double s : each) worth += alone / s;
    if (worth > capacity) {
      capacity = worth;
      // The times are kept from the same round as the capacity, so the fastest and slowest thread
      // printed belong to the figure beside them.
      took = each;
    }
  }
  std::sort(took.begin(), took.end());
  std::printf("alone %.4f\nfastest %.4f\nslowest %.4f\ncapacity %.2f\nof_ideal %.1f\n", alone, took.front(),
              took.back(), capacity, 100.0 * capacity / threads);
  return 0;
}

// A hash of everything a compile puts out, field by field (no padding
// bytes): a change to the compiler meant to leave its output alone must
// leave this alone on every set.
class OutputHash {
 public:
  template <class T>
  void Add(const T& v) {
    // Lets in plain numbers and enums alone. A struct passed here fails to compile instead of
    // being hashed with its padding, and needs an overload of its own below.
    static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_floating_point_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    // The FNV-1a step: XOR in a byte, then multiply. Bytes are taken in memory order, so the
    // result depends on the order of the values and on the machine's byte order.
    for (unsigned char b : bytes) h_ = (h_ ^ b) * 0x100000001B3ull;
  }
  template <class T, std::size_t N>
  void Add(const std::array<T, N>& a) {
    // No length is added here, since N is fixed by the type; a vector has to add its own.
    for (const T& v : a) Add(v);
  }
  template <class T>
  void Add(const std::vector<T>& v) {
    // The length goes in first so that neighbouring vectors cannot trade elements unnoticed: {1},
    // {2, 3} and {1, 2}, {3} hold the same values in a row but hash differently.
    Add(v.size());
    for (const T& x : v) Add(x);
  }
  // These overloads name the fields of each struct by hand. A field added to one of them does not
  // touch the hash until it is listed here, and a change in the listed order changes every hash.
  void Add(const vng::matcher::CheckRecord& r) { AddAll(r.literal, r.classes, r.starts, r.positions, r.classLanes, r.word); }
  void Add(const vng::matcher::BucketItem& i) { AddAll(i.word, i.columns, i.offset); }
  void Add(const vng::matcher::KeyIndex& k) { AddAll(k.stride, k.bits, k.rank, k.bucket, k.items); }
  void Add(const vng::matcher::BatchAtom& a) { AddAll(a.kind, a.count, a.bytes, a.classBit, a.columns); }
  void Add(const vng::matcher::BatchWord& w) { AddAll(w.word, w.firstAtom, w.starts, w.length); }
  void Add(const vng::matcher::PrefilterItem& i) { AddAll(i.word, i.offset); }
  // The top of the recursion: vectors of records lead back to the overloads above, element by
  // element. The shift-and machine, the prefilter and the screen have no overload, so their fields
  // are listed in place.
  void Add(const vng::matcher::CompiledWords& cw) {
    AddAll(cw.inputCount, cw.matchesAll, cw.always, cw.records, cw.triples, cw.quads, cw.quadBits, cw.pairs, cw.gapped,
           cw.gapsProbed, cw.probeTriples, cw.probeQuads, cw.probePairs, cw.hitRounds, cw.batchAtoms, cw.batchAtomOf, cw.batch);
    const vng::matcher::ShiftAnd& sa = cw.shiftAnd;
    AddAll(sa.lanes, sa.accepts, sa.repeats, sa.firsts, sa.lasts, sa.inner, sa.wordAt);
    const vng::matcher::Prefilter& pf = cw.prefilter;
    AddAll(pf.buckets, pf.width, pf.accepts, pf.any, pf.repeats, pf.columns, pf.quarters, pf.signGroup, pf.bucketStart, pf.items);
    const vng::matcher::QuadScreen& qs = cw.screen;
    AddAll(qs.bits, qs.stride, qs.columns, qs.bitTable, qs.byteTable, cw.originStart, cw.origins);
  }
  std::uint64_t value() const { return h_; }

 private:
  template <class... T>
  void AddAll(const T&... v) {
    (Add(v), ...);
  }
  std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// compile WORDS [RUNS]: the words text read and compiled as a pass does it,
// the fastest of RUNS (default 20), on one thread; then a hash of the
// compiled set for each instruction set's choices.
int CompileOnly(const fs::path& wordsFile, int runs) {
  // Read once, outside the loop, so that the runs time the work on the text and not the disk.
  const std::string text = ReadAll(wordsFile);
  double best = 1e300;
  std::size_t words = 0;
  for (int run = 0; run < runs; ++run) {
    const auto t = Clock::now();
    const vng::PreparedPass prepared(text);
    const double took = Since(t);
    // With this variable set, each run's time is shown on standard error, which makes the spread
    // behind the fastest figure visible.
    if (std::getenv("VNG_BENCH_EACH")) std::fprintf(stderr, "run %d: %.4f\n", run, took);
    best = std::min(best, took);
    words = prepared.lines().size();
  }
  std::printf("words %zu\ncompile %.4f\n", words, best);
  const std::vector<vng::NgWord> parsed = ReadWords(wordsFile);
  // Compiles once more for each instruction set by name, whatever the timed runs above used.
  // Nothing is matched with the result; it is only hashed, so two builds can be compared by their
  // output lines.
  for (const auto& [name, set] : {std::pair{"avx2", vng::InstructionSet::kAvx2}, std::pair{"sse2", vng::InstructionSet::kSse2}}) {
    vng::CompileOptions options;
    options.tuning.instructionSet = set;
    OutputHash hash;
    hash.Add(vng::matcher::Compile(parsed, options));
    std::printf("output_%s %016llx\n", name, static_cast<unsigned long long>(hash.value()));
  }
  return 0;
}

// reference PASSWORDS WORDS SLICE: the literal matcher on the first SLICE
// entries, beside the compiled set on the same entries.
int Reference(const fs::path& passwords, const fs::path& wordsFile, std::uint32_t slice) {
  vng::PasswordList list;
  if (!Load(passwords, list)) return 1;
  const std::vector<vng::NgWord> words = ReadWords(wordsFile);
  // Never more than the list holds. The slice printed at the end is this trimmed one, which Run
  // needs to scale the time up to the whole list.
  slice = std::min(slice, list.entryCount());
  std::uint32_t literal = 0;
  const auto t = Clock::now();
  for (std::uint32_t i = 0; i < slice; ++i) {
    const std::string_view entry = list.entry(i);
    for (const vng::NgWord& w : words) {
      if (vng::NgWordMatches(entry, w)) {
        ++literal;
        // An entry is deleted once however many words match it, so the search stops at the first.
        break;
      }
    }
  }
  const double seconds = Since(t);
  const vng::NgWordSet set = vng::NgWordSet::Compile(words);
  std::uint32_t compiled = 0;
  // Counts the same entries through the compiled set, after the clock has been read: "seconds" is
  // the time of the literal matcher alone.
  for (std::uint32_t i = 0; i < slice; ++i) compiled += set.Matches(list.slot(i));
  std::printf("deleted %u\ncompiled %u\nslice %u\ntotal %u\nseconds %.4f\n", literal, compiled, slice,
              list.entryCount(), seconds);
  // The comparison is handed on as the exit status. A nonzero status makes Spawn report the run as
  // not ok, and Run then shows "disagrees" in the table.
  return literal == compiled ? 0 : 1;
}

// floors PASSWORDS OUTDIR: what reading and writing the bytes costs at least,
// and what our load and save cost.
int Floors(const fs::path& passwords, const fs::path& outDir) {
  std::FILE* f = std::fopen(passwords.c_str(), "rb");
  if (!f) return 1;
  // The buffer is allocated and filled with zeros before the clock starts, so the floor covers
  // reading and scanning only.
  std::vector<char> all(fs::file_size(passwords));
  auto t = Clock::now();
  std::size_t got = std::fread(all.data(), 1, all.size(), f);
  std::fclose(f);
  std::size_t lines = 0;
  // Jumps from line feed to line feed, with the bytes left after p as the search length. For
  // "ab\ncd\n" it finds offset 2, goes on at 3, finds 5, goes on at 6 with no bytes left, gets
  // null and stops at 2 lines.
  for (const char* p = all.data(); (p = static_cast<const char*>(std::memchr(p, '\n', all.data() + got - p))); ++p) ++lines;
  const double read = Since(t);
  t = Clock::now();
  std::FILE* o = std::fopen((outDir / "fwrite.txt").c_str(), "wb");
  std::fwrite(all.data(), 1, got, o);
  std::fclose(o);
  const double write = Since(t);
  all = {};
  vng::PasswordList list;
  t = Clock::now();
  if (!Load(passwords, list)) return 1;
  const double load = Since(t);
  t = Clock::now();
  // Saves to the file cache first and durably second, under the same name, so that Run can take
  // the difference of the two times as the cost of flushing.
  const bool cachedOk = vng::SaveEntries(outDir / "save.txt", 0, list, vng::Durability::kCacheOnly) ==
                        vng::SaveResult::kSaved;
  const double cached = Since(t);
  t = Clock::now();
  // If the first save failed the second is not tried, and the failure value set here becomes the
  // exit status 1 below.
  const vng::SaveResult saved = cachedOk ? vng::SaveEntries(outDir / "save.txt", 0, list) : vng::SaveResult::kWriteFailed;
  const double save = Since(t);
  std::printf("lines %zu\nread_scan %.4f\nfwrite %.4f\nload %.4f\nsave %.4f\nsave_cache_only %.4f\n", lines, read,
              write, load, save, cached);
  fs::remove(outDir / "fwrite.txt");
  fs::remove(outDir / "save.txt");
  return saved == vng::SaveResult::kSaved ? 0 : 1;
}

// ---- the driver ----

struct Result {
  // False until a run is proved good: a tool that leaves no statistics behind is thus reported as
  // failed without further checks.
  bool ok = false;
  bool timedOut = false;
  double wall = 0;
  // Taken from ru_maxrss, which Linux gives in units of 1024 bytes.
  long rssKb = 0;
  std::map<std::string, std::string> values;  // "name value" lines of its output
};

// measure STATS OUT CAP [NAME=VALUE | --core=N]... -- TOOL ARGS...: runs the
// tool (pinned to core N if given) with its standard output in OUT, killed
// after CAP seconds (0: never), and
// writes its wall time, peak RSS and status to STATS. A fresh process of its
// own starts the tool, so the tool's peak RSS is not inflated by the pages
// a larger parent would hand down through fork.
int Measure(int argc, char** argv) {
  // The fixed arguments sit at 2, 3 and 4, after the program and "measure"; Spawn builds the
  // command in just this order.
  const std::string stats = argv[2], outFile = argv[3];
  const double cap = std::stod(argv[4]);
  int i = 5;
  std::vector<std::string> env;
  int core = -1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string a = argv[i];
    // Everything before "--" that is not a core number is kept as NAME=VALUE and goes into the
    // tool's environment.
    if (a.rfind("--core=", 0) == 0) core = std::stoi(a.substr(7));
    else env.push_back(a);
  }
  // Something must follow "--", or there would be no tool to start.
  if (i + 1 >= argc) return 2;
  const auto t = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // From here the tool's standard output goes to the file. Standard error is left alone, so its
    // messages still reach the terminal.
    dup2(fd, 1);
    close(fd);
    if (core >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(core, &set);
      // Done in the child, so that the tool alone is pinned and not the process that measures it.
      // The setting survives exec and is inherited by the threads the tool starts.
      sched_setaffinity(0, sizeof set, &set);
    }
    // putenv stores the pointer itself, not a copy, so the strings in env have to stay in place
    // until the exec.
    for (std::string& e : env) putenv(e.data());
    // execvp looks in PATH, which is how "grep" and "cat" are found by bare name. It returns only
    // on failure; then _exit ends the child with 127 without flushing buffers inherited from the
    // parent.
    execvp(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  bool timedOut = false;
  for (;;) {
    // Asks without blocking, so that the cap can be checked between polls. With the 2 ms sleep
    // below, the wall time can come out a little over 2 ms too long. usage is filled for this one
    // child.
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (cap > 0 && Since(t) > cap) {
      kill(pid, SIGKILL);
      // After the kill this wait may block: it collects the dead child and fills in its memory
      // use.
      wait4(pid, &status, 0, &usage);
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::FILE* f = std::fopen(stats.c_str(), "w");
  // A tool ended by a signal has no exit code and is written as 128, which Spawn takes as a
  // failure.
  std::fprintf(f, "wall %.4f\nrss %ld\ntimedout %d\nstatus %d\n", Since(t), usage.ru_maxrss, timedOut ? 1 : 0,
               WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  std::fclose(f);
  return 0;
}

// The path of this program, which Spawn starts again as "measure". Main has to set it before
// anything is spawned.
std::string gSelf;

// Runs one tool through a "measure" process and gathers two files into a Result: the statistics
// Measure wrote and the tool's own "name value" lines. In env, NAME=VALUE sets a variable and
// --core=N pins the tool.
Result Spawn(const std::vector<std::string>& argv, const fs::path& stdoutFile, double capSeconds,
             const std::vector<std::string>& env = {}) {
  // The suffix is added to the whole name, so out.txt gets out.txt.stats beside it.
  const fs::path statsFile = fs::path(stdoutFile).concat(".stats");
  std::vector<std::string> cmd = {gSelf, "measure", statsFile, stdoutFile, std::to_string(capSeconds)};
  cmd.insert(cmd.end(), env.begin(), env.end());
  cmd.push_back("--");
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // The pointers lead into the strings of cmd, which outlive the exec call, and the list must
    // end with a null pointer.
    std::vector<char*> args;
    for (std::string& a : cmd) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // The exit status of the measuring process is not looked at; if it went wrong there is no "wall"
  // line, and the test below returns the failed default.
  waitpid(pid, &status, 0);
  Result r;
  std::map<std::string, std::string> stats;
  {
    std::ifstream in(statsFile);
    std::string name, value;
    while (in >> name >> value) stats[name] = value;
  }
  fs::remove(statsFile);
  if (!stats.count("wall")) return r;
  r.wall = std::stod(stats["wall"]);
  r.rssKb = std::stol(stats["rss"]);
  r.timedOut = stats["timedout"] == "1";
  const int code = std::stoi(stats["status"]);
  // grep says 1 when it printed no line, which is a result too.
  r.ok = !r.timedOut && (code == 0 || (argv[0] == "grep" && code == 1));
  std::ifstream out(stdoutFile);
  std::string name, value;
  while (out >> name >> value) r.values[name] = value;
  return r;
}

// The fastest of repeat runs (by the time the tool reports, else wall time):
// other work on the machine only ever adds time.
Result BestOf(int repeat, const std::vector<std::string>& argv, const fs::path& stdoutFile, double capSeconds,
             const std::vector<std::string>& env = {}) {
  Result best;
  for (int i = 0; i < repeat; ++i) {
    Result r = Spawn(argv, stdoutFile, capSeconds, env);
    if (!r.ok) return r;
    auto seconds = [](const Result& x) { return x.values.count("seconds") ? std::stod(x.values.at("seconds")) : x.wall; };
    // The Result is taken as a whole, so the memory figure and the deleted count belong to the run
    // whose time is shown.
    if (i == 0 || seconds(r) < seconds(best)) best = std::move(r);
  }
  return best;
}

// Counts line feeds in pieces of 64 KiB, so a large output is never held in memory. Run uses it on
// grep's output, where each line is a password that was kept.
std::uint64_t CountLines(const fs::path& path) {
  std::uint64_t n = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) n += std::count(buf, buf + got, '\n');
  std::fclose(f);
  return n;
}

// Three decimals below ten seconds, one from there on: 0.1234 becomes "0.123 s" and 12.34 becomes
// "12.3 s".
std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.3f s" : "%.1f s", s);
  return buf;
}

// The settings of "run" with their defaults. An empty path for voridngword or hyperscan means that
// tool is skipped, and 0 threads means as many as the machine reports.
struct Options {
  std::uint64_t entries = 10'000'000;
  std::vector<std::size_t> sizes = {10, 100, 1000, 4096, 20000};
  fs::path dir = "build/h-bench/data";
  double grepCap = 30;
  double hyperscanCap = 600;
  // Entries for the literal matcher at 4096 words; Run scales it for the other sizes.
  std::uint32_t slice = 20000;
  std::string voridngword;
  std::string hyperscan;
  unsigned threads = 0;
  int repeat = 3;  // runs of the quick tools; the fastest counts
  std::vector<vng::bench::Shape> shapes = {std::begin(vng::bench::kShapes), std::end(vng::bench::kShapes)};
  int core = 2;        // the one core of the shapes table
  bool peers = true;   // the full table of every tool on the mix shape
  bool job = true;     // the whole job against the pass, on one core and on all
  vng::bench::Letters letters = vng::bench::Letters::kCapital;  // of the passwords
  std::string lettersName = "capital";
};

double SecondsOf(const Result& r) { return r.values.count("seconds") ? std::stod(r.values.at("seconds")) : r.wall; }

// Writes the first n words and their expressions. all must hold at least n. Since a shorter list
// is the beginning of a longer one, callers make one list for the largest size and cut every size
// from it. The second file can have fewer lines than the first, as some words have no expression.
void WriteSet(const std::vector<std::string>& all, std::size_t n, const fs::path& words, const fs::path& regex) {
  std::ofstream w(words, std::ios::binary), x(regex, std::ios::binary);
  for (std::size_t i = 0; i < n; ++i) {
    w << all[i] << "\n";
    const std::string re = vng::bench::ToRegex(all[i]);
    if (!re.empty()) x << re << "\n";
  }
}

// Every shape of set at every size: our pass and Hyperscan, one thread each,
// both pinned to the same core, and the worst ratio over the shapes.
int ShapesTable(const Options& opt, const std::string& self, const fs::path& passwords) {
  // Travels in Spawn's env list, where Measure picks it out by its prefix.
  const std::string pin = "--core=" + std::to_string(opt.core);
  struct Cell {
    double ours = 0, peer = 0;
    bool peerOk = false;
    std::string note;
  };
  // All cells are filled before the first line of the table is printed; meanwhile progress goes to
  // standard error.
  std::map<vng::bench::Shape, std::map<std::size_t, Cell>> cells;
  std::vector<std::string> notes;
  const std::size_t largest = *std::max_element(opt.sizes.begin(), opt.sizes.end());
  for (vng::bench::Shape shape : opt.shapes) {
    const std::string name = vng::bench::ShapeName(shape);
    const std::vector<std::string> all = vng::bench::MakeNgWords(largest, 2, shape);
    for (std::size_t n : opt.sizes) {
      const fs::path words = opt.dir / ("words-" + name + "-" + std::to_string(n) + ".txt");
      const fs::path regex = opt.dir / ("regex-" + name + "-" + std::to_string(n) + ".txt");
      WriteSet(all, n, words, regex);
      const fs::path out = opt.dir / "out.txt";
      std::fprintf(stderr, "%s, %zu words: ours", name.c_str(), n);
      // The 0 is the cap: our own pass may take as long as it likes.
      const Result one = BestOf(opt.repeat, {self, "engine", passwords, words, "1"}, out, 0, {pin});
      if (!one.ok) {
        std::cerr << "\nour pass failed\n";
        return 1;
      }
      Cell& c = cells[shape][n];
      c.ours = SecondsOf(one);
      const std::string deleted = one.values.at("deleted");
      if (!opt.hyperscan.empty()) {
        std::fprintf(stderr, ", Hyperscan");
        // Up to 4096 words the peer gets as many runs as we do; for larger sets a single run
        // stands.
        const Result hs = BestOf(n <= 4096 ? opt.repeat : 1, {opt.hyperscan, passwords, regex}, out,
                                 opt.hyperscanCap, {pin});
        if (hs.timedOut) {
          c.note = "Hyperscan over " + Seconds(opt.hyperscanCap);
        } else if (hs.ok && hs.values.count("deleted") && hs.values.at("deleted") == deleted) {
          c.peer = SecondsOf(hs);
          c.peerOk = true;
        } else {
          c.note = "Hyperscan failed";
          notes.push_back("Hyperscan on " + name + " at " + std::to_string(n) + " words deleted " +
                          (hs.values.count("deleted") ? hs.values.at("deleted") : "?") + ", ours " + deleted);
        }
      }
      std::fprintf(stderr, "; deleted %s\n", deleted.c_str());
      fs::remove(out);
    }
  }

  std::printf("\nShapes of set, one thread each, pinned to core %d%s; cells: our pass, Hyperscan, Hyperscan / ours\n\n",
              opt.core, opt.letters == vng::bench::Letters::kCapital ? "" : (", passwords' letters " + opt.lettersName).c_str());
  std::printf("| shape |");
  for (std::size_t n : opt.sizes) std::printf(" %zu words |", n);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < opt.sizes.size(); ++i) std::printf("---|");
  std::printf("\n");
  // The ratio starts so high that the first valid cell replaces it. If where is still empty at the
  // end there was no such cell, and the line is not printed.
  struct Worst {
    double ratio = 1e300;
    std::string where;
  } worstLarge, worstSmall;
  for (vng::bench::Shape shape : opt.shapes) {
    std::printf("| %s |", vng::bench::ShapeName(shape));
    for (std::size_t n : opt.sizes) {
      const Cell& c = cells[shape][n];
      if (!c.peerOk) {
        std::printf(" %s  %s |", Seconds(c.ours).c_str(), c.note.c_str());
        continue;
      }
      // Above 1 means we are faster: 0.5 s for the peer against our 0.1 s gives 5.0x. The worst
      // case is therefore the smallest ratio.
      const double ratio = c.peer / c.ours;
      std::printf(" %s  %s  %.1fx |", Seconds(c.ours).c_str(), Seconds(c.peer).c_str(), ratio);
      Worst& w = n >= 4096 ? worstLarge : worstSmall;
      if (ratio < w.ratio) w = {ratio, std::string(vng::bench::ShapeName(shape)) + " at " + std::to_string(n) + " words"};
    }
    std::printf("\n");
  }
  if (!worstLarge.where.empty()) std::printf("\nWorst ratio at 4096 words and more: %.1fx (%s)\n", worstLarge.ratio, worstLarge.where.c_str());
  if (!worstSmall.where.empty()) std::printf("Worst ratio below 4096 words: %.1fx (%s)\n", worstSmall.ratio, worstSmall.where.c_str());
  // Fewer words must never cost more than 4096 do.
  for (vng::bench::Shape shape : opt.shapes) {
    // Without a measurement at 4096 words there is nothing to compare with. count is used because
    // indexing would add an empty cell with time 0.
    if (!cells[shape].count(4096)) continue;
    const double at4096 = cells[shape][4096].ours;
    for (std::size_t n : opt.sizes) {
      if (n < 4096 && cells[shape][n].ours > at4096) {
        std::printf("Slower with fewer words: %s at %zu words takes %s, at 4096 %s\n", vng::bench::ShapeName(shape), n,
                    Seconds(cells[shape][n].ours).c_str(), Seconds(at4096).c_str());
      }
    }
  }
  for (const std::string& note : notes) std::printf("NOTE: %s\n", note.c_str());
  // Only a peer that failed or gave another count makes the status 1. A time-out and the "Slower
  // with fewer words" lines are shown but do not change it.
  return notes.empty() ? 0 : 1;
}

// The first number in the file, the load over the last minute, kept as text since it is only
// printed.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

// The whole batch job (load, pass, NEW-PW and HAZURE) beside the pass alone,
// on the one pinned core and on every thread, for the mix and literal sets
// of 4096 words (or the largest size below): each figure the fastest of the
// runs, with the load average when it was taken.
int JobTable(const Options& opt, const std::string& self, const fs::path& passwords, unsigned cores) {
  std::size_t n = opt.sizes.front();
  // With the default sizes this settles on 4096 and leaves out 20000.
  for (std::size_t s : opt.sizes) if (s <= 4096) n = std::max(n, s);
  const std::size_t largest = *std::max_element(opt.sizes.begin(), opt.sizes.end());
  const std::string pin = "--core=" + std::to_string(opt.core);
  std::printf("\nThe whole job (voridngword FILE -w WORDS --new-pw NEW --hazure HAZ, in one process) against the pass,\n"
              "%zu words; 1 thread: pinned to core %d; cells: seconds, and / the pass of the same row\n\n"
              "| set | threads | pass | job | job, no flush to the disk | pass, %% of ideal | load average |\n"
              "|---|---|---|---|---|---|---|\n",
              n, opt.core);
  int failed = 0;
  std::vector<std::string> ceilings;
  for (vng::bench::Shape shape : {vng::bench::Shape::kMix, vng::bench::Shape::kLiteral}) {
    const std::string name = vng::bench::ShapeName(shape);
    const fs::path words = opt.dir / ("words-job-" + name + ".txt");
    const fs::path regex = opt.dir / ("regex-job-" + name + ".txt");
    WriteSet(vng::bench::MakeNgWords(largest, 2, shape), n, words, regex);
    const fs::path out = opt.dir / "out.txt";
    double pass1 = 0, compile1 = 0;
    for (unsigned th : {1u, cores}) {
      // Only the one-thread row is pinned. Holding all threads to one core would make them take
      // turns, and the row would say nothing about scaling.
      const std::vector<std::string> env = th == 1 ? std::vector<std::string>{pin} : std::vector<std::string>{};
      const std::string threads = std::to_string(th);
      const std::string load = LoadAverage();
      const Result pass = BestOf(opt.repeat, {self, "engine", passwords, words, threads}, out, 0, env);
      const Result job = BestOf(opt.repeat, {self, "job", passwords, words, threads, "durable", opt.dir}, out, 0, env);
      const Result cached = BestOf(opt.repeat, {self, "job", passwords, words, threads, "cache", opt.dir}, out, 0, env);
      auto deleted = [](const Result& r) { return r.values.count("deleted") ? r.values.at("deleted") : "?"; };
      // The job, with and without flushes, must delete as many as the pass alone, or the row shows
      // no times and the function returns 1.
      if (!pass.ok || !job.ok || !cached.ok || deleted(job) != deleted(pass) || deleted(cached) != deleted(pass)) {
        std::printf("| %s | %u | failed or disagrees |\n", name.c_str(), th);
        failed = 1;
        // If it was the one-thread row that failed, pass1 stays 0 and the row for all threads
        // leaves its share of ideal blank.
        continue;
      }
      const double p = SecondsOf(pass), j = SecondsOf(job), c = SecondsOf(cached);
      if (th == 1) pass1 = p;
      // Of ideal: the whole, and the pass without its one-thread compile.
      const double compile = pass.values.count("compile") ? std::stod(pass.values.at("compile")) : 0;
      char ideal[64] = "";
      if (th == 1) compile1 = compile;
      if (th > 1 && pass1 > 0) {
        // Take 1.0 s on one thread, 0.1 s of it compile, and 0.325 s on four. The whole gives 1.0
        // / (0.325 x 4) = 77 %. Without the compile it is 0.9 / (0.225 x 4) = 100 %: the marking
        // scales perfectly and the compile accounts for the gap.
        std::snprintf(ideal, sizeof ideal, "%.0f %% (without the compile %.0f %%)", 100.0 * pass1 / (p * th),
                      100.0 * (pass1 - compile1) / ((p - compile) * th));
      }
      std::printf("| %s | %u | %s | %s  %.2fx | %s  %.2fx | %s | %s |\n", name.c_str(), th, Seconds(p).c_str(),
                  Seconds(j).c_str(), j / p, Seconds(c).c_str(), c / p, ideal, load.c_str());
      // On a machine with one core both rounds would be the same, so the second is skipped.
      if (th == cores) break;
    }
    // What this machine gives that many threads when they share nothing.
    const Result crowd = Spawn({self, "crowd", passwords, words, std::to_string(cores)}, out, 0);
    // A failed crowd run only leaves out the ceiling line; it does not change the returned status.
    if (crowd.ok && crowd.values.count("of_ideal")) {
      ceilings.push_back("- " + name + ": " + crowd.values.at("capacity") + " threads' worth (" +
                         crowd.values.at("of_ideal") + " % of ideal); each thread took " +
                         Seconds(std::stod(crowd.values.at("fastest"))) + " to " +
                         Seconds(std::stod(crowd.values.at("slowest"))) + ", alone " +
                         Seconds(std::stod(crowd.values.at("alone"))));
    }
  }
  if (!ceilings.empty()) {
    std::printf("\nThe ceiling: the one-thread pass run whole on %u threads at once, no work shared\n"
                "(vng_bench crowd); no split of one pass can beat it\n\n", cores);
    for (const std::string& c : ceilings) std::printf("%s\n", c.c_str());
  }
  fs::remove(opt.dir / "out.txt");
  fs::remove(opt.dir / "job-new.txt");
  fs::remove(opt.dir / "job-haz.txt");
  return failed;
}

int Run(const Options& opt, const std::string& self) {
  fs::create_directories(opt.dir);
  // Other kinds of letters get a file name of their own, so their passwords do not replace the
  // capital ones in the same directory.
  const fs::path passwords =
      opt.dir / (opt.letters == vng::bench::Letters::kCapital ? "passwords.txt" : "passwords-" + opt.lettersName + ".txt");
  // hardware_concurrency may return 0 when it cannot tell, hence the lower bound of 1.
  const unsigned cores = opt.threads ? opt.threads : std::max(1u, std::thread::hardware_concurrency());
  auto t = Clock::now();
  vng::bench::WritePasswords(passwords, opt.entries, 1, opt.letters);
  std::fprintf(stderr, "generated %llu passwords in %.1f s\n", static_cast<unsigned long long>(opt.entries), Since(t));
  const int job = opt.job ? JobTable(opt, self, passwords, cores) : 0;
  // Without the peers the shapes table is all that remains. The | joins both statuses, so a
  // failure in either table gives a nonzero result.
  if (!opt.peers) return (opt.shapes.empty() ? 0 : ShapesTable(opt, self, passwords)) | job;
  const std::vector<std::string> all = vng::bench::MakeNgWords(*std::max_element(opt.sizes.begin(), opt.sizes.end()), 2);
  const double fileMb = static_cast<double>(fs::file_size(passwords)) / 1e6;

  struct Row {
    std::string tool;
    std::map<std::size_t, std::string> cells;
  };
  // The loop below fills these rows by index, 0 to 5, so their order here must match. A row that
  // gets no cell, as when a tool was not given, is not printed.
  std::vector<Row> rows = {{"ours: the pass, 1 thread", {}},
                           {"ours: the pass, " + std::to_string(cores) + " threads", {}},
                           {"voridngword: load, pass, write NEW-PW and HAZURE", {}},
                           {"literal reference matcher, 1 thread (~ from a slice)", {}},
                           {"GNU grep -E -v -f", {}},
                           {"Hyperscan, one scan per line, 1 thread", {}}};
  std::map<std::size_t, double> ours1;
  std::vector<std::string> notes;
  // Formats one cell, with the ratio to our one-thread time, so ours1[n] has to be set before the
  // first call for that size. With 0.1 s for ours, 0.5 s reads "0.500 s  5.0x". Memory is turned
  // from KiB into MB: 100000 becomes 102.
  auto cell = [&](const Result& r, double seconds, std::size_t n, bool approx) {
    const double ratio = ours1.count(n) && ours1[n] > 0 ? seconds / ours1[n] : 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%s  %.1fx  %ld MB", approx ? "~" : "", Seconds(seconds).c_str(), ratio,
                  r.rssKb * 1024 / 1000000);
    return std::string(buf);
  };

  for (std::size_t n : opt.sizes) {
    const fs::path words = opt.dir / ("words-" + std::to_string(n) + ".txt");
    const fs::path regex = opt.dir / ("regex-" + std::to_string(n) + ".txt");
    WriteSet(all, n, words, regex);
    const fs::path out = opt.dir / "out.txt";
    std::fprintf(stderr, "%zu words: ours", n);
    const Result one = BestOf(opt.repeat, {self, "engine", passwords, words, "1"}, out, 0);
    if (!one.ok) {
      std::cerr << "\nour pass failed\n";
      return 1;
    }
    const std::string deleted = one.values.at("deleted");
    ours1[n] = std::stod(one.values.at("seconds"));
    rows[0].cells[n] = cell(one, ours1[n], n, false);
    const Result many = BestOf(opt.repeat, {self, "engine", passwords, words, std::to_string(cores)}, out, 0);
    // A different count from our own threads is not a note for the end but stops the whole
    // benchmark, since the other tools are all checked against this number.
    if (!many.ok || many.values.at("deleted") != deleted) {
      std::cerr << "\nthreaded pass disagrees\n";
      return 1;
    }
    rows[1].cells[n] = cell(many, std::stod(many.values.at("seconds")), n, false);

    // Besides comparing, this records a note when the counts differ, and any note turns the final
    // status into 1. It is called after the ok test, so that a crashed tool does not leave a note
    // about its count.
    auto checked = [&](const std::string& name, const std::string& got) {
      if (got == deleted) return true;
      notes.push_back(name + " at " + std::to_string(n) + " words deleted " + got + ", ours " + deleted);
      return false;
    };
    if (!opt.voridngword.empty()) {
      std::fprintf(stderr, ", voridngword");
      const Result job = BestOf(opt.repeat, {opt.voridngword, passwords, "-w", words, "--new-pw", opt.dir / "new.txt",
                                "--hazure", opt.dir / "hazure.txt"},
                               out, 0);
      if (job.ok && checked("voridngword", job.values.count("deleted") ? job.values.at("deleted") : "?")) {
        // Here the wall time of the process is shown, start-up and file work included, because the
        // row is about the complete command.
        rows[2].cells[n] = cell(job, job.wall, n, false);
      } else {
        rows[2].cells[n] = "failed";
      }
    }
    std::fprintf(stderr, ", reference");
    // The literal matcher on a slice of about the same work at every size.
    const std::uint64_t slice = std::clamp<std::uint64_t>(opt.slice * 4096 / n, 2000, std::min<std::uint64_t>(opt.entries, 400000));
    const Result ref = Spawn({self, "reference", passwords, words, std::to_string(slice)}, out, 0);
    if (ref.ok) {
      // Stretches the time from the slice to the full list: 10,000,000 entries over 20,000 is a
      // factor of 500, so 0.2 s is shown as "~100.0 s".
      const double scale = std::stod(ref.values.at("total")) / std::stod(ref.values.at("slice"));
      rows[3].cells[n] = cell(ref, std::stod(ref.values.at("seconds")) * scale, n, true);
    } else {
      rows[3].cells[n] = "disagrees";
      notes.push_back("the reference and the compiled set disagree on the slice at " + std::to_string(n) + " words");
    }
    std::fprintf(stderr, ", grep");
    // One run only, under a cap. LC_ALL=C makes grep work on bytes instead of characters of the
    // user's locale.
    const Result grep = Spawn({"grep", "-E", "-v", "-f", regex, passwords}, out, opt.grepCap, {"LC_ALL=C"});
    if (grep.timedOut) {
      rows[4].cells[n] = "over " + Seconds(opt.grepCap);
    } else {
      const std::uint64_t kept = CountLines(out);
      // With -v grep prints the lines it keeps, so the deleted count is what is missing from the
      // total.
      const std::string got = std::to_string(opt.entries - kept);
      rows[4].cells[n] = grep.ok && checked("grep", got) ? cell(grep, grep.wall, n, false) : "count differs";
    }
    if (!opt.hyperscan.empty()) {
      std::fprintf(stderr, ", Hyperscan");
      const Result hs = BestOf(n <= 4096 ? opt.repeat : 1, {opt.hyperscan, passwords, regex}, out, opt.hyperscanCap);
      if (hs.timedOut) {
        rows[5].cells[n] = "over " + Seconds(opt.hyperscanCap);
      } else if (hs.ok && checked("Hyperscan", hs.values.count("deleted") ? hs.values.at("deleted") : "?")) {
        rows[5].cells[n] = cell(hs, std::stod(hs.values.at("seconds")), n, false);
      } else {
        rows[5].cells[n] = "failed";
      }
    }
    std::fprintf(stderr, "; deleted %s\n", deleted.c_str());
    fs::remove(out);
  }

  std::printf("%llu passwords of 14 characters, CR LF (%.0f MB); cells: seconds, time / ours on 1 thread, peak RSS;\n"
              "ours, voridngword and Hyperscan (up to 4096 words): the fastest of %d runs\n\n",
              static_cast<unsigned long long>(opt.entries), fileMb, opt.repeat);
  std::printf("| tool |");
  for (std::size_t n : opt.sizes) std::printf(" %zu words |", n);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < opt.sizes.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const Row& row : rows) {
    // Skips the tools that were never run; a tool missing at one size only gets an empty cell
    // instead.
    if (row.cells.empty()) continue;
    std::printf("| %s |", row.tool.c_str());
    for (std::size_t n : opt.sizes) std::printf(" %s |", row.cells.count(n) ? row.cells.at(n).c_str() : "");
    std::printf("\n");
  }

  // Thread scaling on the largest set of at most 4096 words.
  std::size_t scaleSet = opt.sizes.front();
  for (std::size_t n : opt.sizes) if (n <= 4096) scaleSet = std::max(scaleSet, n);
  const fs::path words = opt.dir / ("words-" + std::to_string(scaleSet) + ".txt");
  std::printf("\nThreads, %zu words: ", scaleSet);
  double base = 0;
  for (unsigned th : {1u, 2u, 4u, 8u, cores}) {
    // The machine's own thread count comes last in the list: 6 cores give 1, 2, 4, 6, with 8
    // passed over. With 4 cores the loop ends at the first 4, so no count is measured twice.
    if (th > cores) continue;
    const Result r = BestOf(opt.repeat, {self, "engine", passwords, words, std::to_string(th)}, opt.dir / "out.txt", 0);
    const double s = std::stod(r.values.at("seconds"));
    if (th == 1) base = s;
    // Ideal would be the one-thread time divided by the threads: 1.0 s alone and 0.3 s on four
    // threads is 1.0 / (0.3 x 4) = 83 %. The first round is always one thread, so base is set
    // before it is needed.
    std::printf("%u: %s (%.0f %% of ideal)%s", th, Seconds(s).c_str(), 100.0 * base / (s * th),
                th == cores ? "\n" : ", ");
    if (th == cores) break;
  }

  const Result floors = Spawn({self, "floors", passwords, opt.dir}, opt.dir / "out.txt", 0);
  const Result cat = Spawn({"cat", passwords}, "/dev/null", 0);
  if (floors.ok) {
    const double read = std::stod(floors.values.at("read_scan"));
    const double load = std::stod(floors.values.at("load"));
    const double fw = std::stod(floors.values.at("fwrite"));
    const double save = std::stod(floors.values.at("save"));
    const double cached = std::stod(floors.values.at("save_cache_only"));
    // The flushing share is the durable save minus the cached one. Each ratio sets our time
    // against the plain read or write of the same password file.
    std::printf("Load: %s (%.1fx the one-thread read-and-scan floor %s; cat %s). Save NEW-PW: %s (%.1fx one fwrite of the same bytes, %s; %s of it flushing to the disk, the save without it %s)\n",
                Seconds(load).c_str(), load / read, Seconds(read).c_str(), Seconds(cat.wall).c_str(),
                Seconds(save).c_str(), save / fw, Seconds(fw).c_str(), Seconds(save - cached).c_str(),
                Seconds(cached).c_str());
  }
  for (const std::string& note : notes) std::printf("NOTE: %s\n", note.c_str());
  fs::remove(opt.dir / "out.txt");
  fs::remove(opt.dir / "new.txt");
  fs::remove(opt.dir / "hazure.txt");
  const int shapes = opt.shapes.empty() ? 0 : ShapesTable(opt, self, passwords);
  // Success needs all three: no disagreement noted, a clean shapes table and a clean job table.
  return notes.empty() && shapes == 0 && job == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vng_bench run [--entries N] [--sizes 10,100,...] [--dir DIR] [--grep-cap S] [--hyperscan-cap S]\n"
               "                     [--slice N] [--threads N] [--repeat N] [--voridngword EXE] [--hyperscan EXE]\n"
               "                     [--shapes mix,literal,class,start-column,r,drawn,dictionary|none] [--core N] [--peers yes|no]\n"
               "                     [--job yes|no] [--letters capital|mixed|small]\n"
               "       vng_bench gen DIR ENTRIES WORDS [SHAPE]\n"
               "       vng_bench engine PASSWORDS WORDS THREADS\n"
               "       vng_bench job PASSWORDS WORDS THREADS durable|cache OUTDIR\n"
               "       vng_bench reference PASSWORDS WORDS SLICE\n"
               "       vng_bench matcher PASSWORDS WORDS [portable|sse2|avx2][,prefilter|,noprefilter]"
               "[,batchprefilter|,nobatchprefilter][,hotprefilter|,nohotprefilter][,wide][,buckets=N][,width=N]\n"
               "                     [,screen|,noscreen][,screenbits=N][,stride=N]\n"
               "       vng_bench floors PASSWORDS OUTDIR\n"
               "       vng_bench compile WORDS [RUNS]\n"
               "       vng_bench crowd PASSWORDS WORDS THREADS\n");
  return 2;
}

}  // namespace

// Picks the subcommand by name and number of arguments; argc counts the program and the command
// too, so engine's three arguments make 5. A known name with the wrong number matches no line and
// ends in the usage text.
static int Main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "engine" && argc == 5) return Engine(argv[2], argv[3], static_cast<unsigned>(std::stoul(argv[4])));
  if (cmd == "reference" && argc == 5) return Reference(argv[2], argv[3], static_cast<std::uint32_t>(std::stoul(argv[4])));
  if (cmd == "matcher" && (argc == 4 || argc == 5)) return Matcher(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (cmd == "crowd" && argc == 5) return Crowd(argv[2], argv[3], static_cast<unsigned>(std::stoul(argv[4])));
  if (cmd == "compile" && (argc == 3 || argc == 4)) return CompileOnly(argv[2], argc == 4 ? std::stoi(argv[3]) : 20);
  if (cmd == "floors" && argc == 4) return Floors(argv[2], argv[3]);
  if (cmd == "job" && argc == 7) return Job(argv[2], argv[3], static_cast<unsigned>(std::stoul(argv[4])), argv[5], argv[6]);
  // Meant for Spawn, which is why the usage text does not list it. Seven is the least it can have:
  // program, command, STATS, OUT, CAP, "--" and the tool.
  if (cmd == "measure" && argc >= 7) return Measure(argc, argv);
  if (cmd == "gen" && (argc == 5 || argc == 6)) {
    const fs::path dir = argv[2];
    vng::bench::Shape shape = vng::bench::Shape::kMix;
    if (argc == 6 && !vng::bench::ParseShape(argv[5], shape)) return Usage();
    fs::create_directories(dir);
    // The seeds, 1 for passwords and 2 for words, are those "run" uses, so gen can recreate its
    // workload for use by hand.
    vng::bench::WritePasswords(dir / "passwords.txt", std::stoull(argv[3]), 1);
    std::ofstream w(dir / "words.txt", std::ios::binary), x(dir / "regex.txt", std::ios::binary);
    for (const std::string& word : vng::bench::MakeNgWords(std::stoul(argv[4]), 2, shape)) {
      w << word << "\n";
      const std::string re = vng::bench::ToRegex(word);
      if (!re.empty()) x << re << "\n";
    }
    return 0;
  }
  if (cmd != "run") return Usage();
  Options opt;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so a name at the very end is an error. The index moves on here,
    // and the loop then steps to the next name.
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    // A value that is not a number makes the conversion throw, which main turns into a message and
    // status 1.
    if (a == "--entries") opt.entries = std::stoull(v);
    else if (a == "--dir") opt.dir = v;
    else if (a == "--grep-cap") opt.grepCap = std::stod(v);
    else if (a == "--hyperscan-cap") opt.hyperscanCap = std::stod(v);
    else if (a == "--slice") opt.slice = static_cast<std::uint32_t>(std::stoul(v));
    else if (a == "--threads") opt.threads = static_cast<unsigned>(std::stoul(v));
    else if (a == "--repeat") opt.repeat = std::max(1, std::stoi(v));
    else if (a == "--voridngword") opt.voridngword = v;
    else if (a == "--hyperscan") opt.hyperscan = v;
    else if (a == "--core") opt.core = std::stoi(v);
    else if (a == "--peers") opt.peers = v != "no";
    else if (a == "--job") opt.job = v != "no";
    else if (a == "--letters") {
      if (!vng::bench::ParseLetters(v, opt.letters)) return Usage();
      opt.lettersName = v;
    }
    else if (a == "--shapes") {
      // The list given replaces the default instead of adding to it. "none" leaves it empty, and
      // Run then skips the shapes table.
      opt.shapes.clear();
      std::stringstream s(v);
      std::string part;
      while (v != "none" && std::getline(s, part, ',')) {
        vng::bench::Shape shape;
        if (!vng::bench::ParseShape(part, shape)) return Usage();
        opt.shapes.push_back(shape);
      }
    }
    else if (a == "--sizes") {
      opt.sizes.clear();
      std::stringstream s(v);
      std::string part;
      while (std::getline(s, part, ',')) opt.sizes.push_back(std::stoul(part));
    } else {
      return Usage();
    }
  }
  // Run and the tables take the first and the largest size without checking, so an empty list has
  // to be refused here.
  if (opt.sizes.empty()) return Usage();
  // Resolves the link to the real path of the running program, so that Spawn can start it again
  // however it was called, through PATH or a relative name.
  gSelf = fs::canonical("/proc/self/exe");
  return Run(opt, gSelf);
}

// Exceptions from below end here: numbers that do not parse, a result line missing from a tool's
// output, an unreadable word list. Each gives one line on standard error and status 1.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vng_bench: %s\n", e.what());
    return 1;
  }
}
