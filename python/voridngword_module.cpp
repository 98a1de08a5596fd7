// The voridngword module: the compiled NG-word passes for Python. Texts,
// entries and blocks are bytes (the system's 8-bit code page, as in the
// files); every call that matches releases the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_options.h"
#include "cli/stream.h"
#include "filter/block_filter.h"
#include "filter/ng_pass.h"
#include "filter/ng_words.h"
#include "list/password_list.h"

namespace py = pybind11;

namespace vng {
namespace {

// Compiles NG texts into chains that Python can match against, and lets a batch job be filtered in
// one set of processes and written in another. A Chain compiles its texts when built and is only
// read afterwards. run_block turns a block's result into plain tuples; BatchOutputs.add rebuilds
// the result from them and passes it to StreamedOutputs, and finish writes the rest. Work on C++
// data drops the GIL in inner scopes, so Python objects are read before and built after. The
// exception type held here is made at module init, before a Chain can need it.
PyObject* g_tooLongType = nullptr;

// ValueError with the place of the refused word: pass (1-based, 0 for a
// lone NgWords), line, and the word's bytes.
[[noreturn]] void RaiseTooLong(std::size_t passNumber, const NgWordLine& line) {
  std::string message;
  if (passNumber != 0) message = "pass " + std::to_string(passNumber) + ", ";
  // The repr of a bytes object escapes bytes outside ASCII, so the message is valid text whatever
  // code page the word came from.
  message += "line " + std::to_string(line.lineNumber) + ": NG word " +
             py::repr(py::bytes(line.text)).cast<std::string>() + " has " +
             std::to_string(line.text.size()) + " bytes; an NG word may have at most " +
             std::to_string(kMaxNgWordBytes) + " bytes";
  // The exception object is built by hand, not by a C++ exception class, so that the three
  // attributes can be set on it before Python sees it.
  py::object error = py::reinterpret_borrow<py::object>(g_tooLongType)(message);
  error.attr("pass_number") = passNumber;
  error.attr("line") = line.lineNumber;
  error.attr("word") = py::bytes(line.text);
  // error_already_set takes over the error set in the interpreter, so PyErr_SetObject has to come
  // first. Both need the GIL, as does the whole function.
  PyErr_SetObject(g_tooLongType, error.ptr());
  throw py::error_already_set();
}

// The bytes of a bytes-like object, held for as long as the view lives (a
// bytearray cannot be resized meanwhile, so the GIL may be released).
class ByteView {
 public:
  // The buffer_info gives the buffer back in its destructor, which touches Python objects: a
  // ByteView must be created and destroyed with the GIL held.
  explicit ByteView(const py::buffer& b, const char* what) : info_(b.request()) {
    // A view with gaps cannot be read as one string_view: memoryview(b"abcdef")[::2] has stride 2
    // and is refused, and so is any array of wider items or of two dimensions.
    if (info_.itemsize != 1 || info_.ndim > 1 || (info_.ndim == 1 && info_.strides[0] != 1)) {
      throw py::type_error(std::string(what) + " must be contiguous bytes");
    }
  }
  // Points into the Python object's own memory, with no copy, so the result must not be used after
  // this ByteView is gone.
  std::string_view bytes() const {
    return {static_cast<const char*>(info_.ptr), static_cast<std::size_t>(info_.size)};
  }

 private:
  py::buffer_info info_;
};

// NG texts applied in order, each a pass; NgWords is the case of one.
class Chain {
 public:
  Chain(std::vector<std::string> texts, bool lookAlike, bool numbered)
      : lookAlike_(lookAlike), texts_(std::move(texts)) {
    {
      // The inner scope takes the GIL back at its end, before RaiseTooLong below creates Python
      // objects. The texts are C++ strings by now, so compiling them needs no lock.
      py::gil_scoped_release unlocked;
      chain_ = PassChain(texts_, CompileOptions{.lookAlike = lookAlike, .tuning = {}});
    }
    // refused() names a pass counted from 0 and a line number; the search gets the word's bytes
    // from that line. A refusal in index 1 is reported as pass 2 by Passes, and as pass 0 by
    // NgWords, whose numbered is false.
    if (const auto refused = chain_.refused()) {
      const PreparedPass& pass = chain_.passes()[refused->pass];
      for (const NgWordLine& line : pass.lines()) {
        if (line.lineNumber == refused->line) RaiseTooLong(numbered ? refused->pass + 1 : 0, line);
      }
    }
  }

  bool lookAlike() const { return lookAlike_; }
  const std::vector<std::string>& texts() const { return texts_; }
  const PassChain& chain() const { return chain_; }

  // entry: one entry as stored (at most 15 bytes, its LF included when it
  // has one); bytes after a NUL are not part of it.
  bool Matches(std::string_view entry) const {
    // The whole argument counts, bytes after a NUL included: 16 bytes are refused even with a NUL
    // among the first few. The limit of 15 also leaves at least one NUL at the end of the 16-byte
    // slot below.
    if (entry.size() > kMaxEntryBytes) {
      throw py::value_error("an entry holds at most " + std::to_string(kMaxEntryBytes) + " bytes, not " +
                            std::to_string(entry.size()));
    }
    // Builds the padded form in which the parser stores entries: b"abc\0xy" becomes "abc" and 13
    // NULs. Without a NUL, find gives npos and substr keeps the whole entry.
    alignas(16) char slot[kSlotSize] = {};
    const std::size_t nul = entry.find('\0');
    const std::string_view text = entry.substr(0, nul);
    std::memcpy(slot, text.data(), text.size());
    py::gil_scoped_release unlocked;
    // The first runnable pass that matches settles the answer, so the order of the passes does not
    // change it here, unlike in the counts of a block.
    for (const PreparedPass& p : chain_.passes()) {
      if (p.runnable() && p.set().Matches(slot)) return true;
    }
    return false;
  }

  BlockResult Run(const py::buffer& block, const BlockOptions& options) const {
    // Declared before the GIL is released, so it is destroyed after the GIL is taken back; the
    // other order would release the Python buffer without the lock.
    ByteView view(block, "block");
    py::gil_scoped_release unlocked;
    return FilterBlock(chain_, view.bytes(), options);
  }

  // Per word of every pass in order: the entries it matches among those
  // remaining when its pass began (the matches column of --stats).
  std::vector<std::uint64_t> WordMatches(const BlockResult& result) const {
    // The list is flat: for passes of 2 and 3 words it has 5 numbers, and the second pass starts
    // at index 2.
    std::vector<std::uint64_t> out;
    for (std::size_t p = 0; p < chain_.size(); ++p) {
      const std::size_t words = chain_.passes()[p].lines().size();
      // A pass or word without counts in the result gives 0 rather than being left out, so each
      // position keeps belonging to the same word.
      const std::vector<WordCounts>* counted = p < result.counts.size() ? &result.counts[p].words : nullptr;
      for (std::size_t k = 0; k < words; ++k) {
        out.push_back(counted != nullptr && k < counted->size() ? (*counted)[k].matches : 0);
      }
    }
    return out;
  }

 private:
  bool lookAlike_;
  std::vector<std::string> texts_;
  PassChain chain_;
};

// Counting and output bytes exclude each other here: count_block asks for counts and no bytes,
// filter_block for both outputs and no counts. run_block sets its options itself, since a job may
// want another mix.
BlockOptions PublicBlock(bool count, unsigned threads) {
  BlockOptions options;
  options.end = BlockEnd::kInputEnd;
  options.count = count;
  options.newPw = !count;
  options.hazure = !count;
  options.threads = threads;
  return options;
}

// A type of its own because pybind11 binds each C++ type to one Python class; the false makes a
// refused word report pass 0.
struct NgWordsObject : Chain {
  NgWordsObject(std::string text, bool lookAlike) : Chain({std::move(text)}, lookAlike, false) {}
};

// Numbers its passes in errors, even when it holds a single text.
struct PassesObject : Chain {
  PassesObject(std::vector<std::string> texts, bool lookAlike) : Chain(std::move(texts), lookAlike, true) {}
};

// str is refused first to give a clear message. Other objects without a buffer, such as an int,
// fail in ByteView with Python's own TypeError. The result is a copy, so later changes to a
// bytearray do not reach it.
std::string AsBytes(const py::handle& h, const char* what) {
  if (py::isinstance<py::str>(h)) {
    throw py::type_error(std::string(what) + " must be bytes, not str (NG texts are 8-bit, as in the files)");
  }
  ByteView view(py::reinterpret_borrow<py::buffer>(h), what);
  return std::string(view.bytes());
}

// A single bytes object passed by mistake is iterable too, but yields ints, which AsBytes refuses.
std::vector<std::string> TextList(const py::iterable& texts) {
  std::vector<std::string> out;
  for (const py::handle h : texts) out.push_back(AsBytes(h, "each NG text"));
  return out;
}

// A command line of the batch command, parsed and checked by the command's
// own code: what a front end on a cluster starts from.
struct BatchJob {
  BatchCommand cmd;
  std::optional<int> status;  // set: the command ends here
  std::string out, err;
};

BatchJob PrepareJob(const std::vector<std::string>& args) {
  BatchJob job;
  std::vector<BatchArg> converted;
  for (const std::string& a : args) converted.push_back(BatchArg::FromBytes(a));
  // What the checks print is caught in strings and handed to Python, which decides where it goes.
  std::ostringstream out, err;
  const int status = PrepareBatch(converted, job.cmd, out, err);
  // kGoOn leaves status empty, seen as None in Python; any other value is the exit status, and
  // JobOutputs refuses such a job.
  if (status != kGoOn) job.status = status;
  job.out = out.str();
  job.err = err.str();
  return job;
}

// A block's result crosses processes on a cluster: as plain tuples, bytes
// and numbers, so it pickles without the module's types inside.
py::object FirstState(const FirstEntry& f) {
  // An entry that was not found travels as None, and FirstFrom turns that back into a default
  // FirstEntry.
  if (!f.found()) return py::none();
  return py::make_tuple(f.index, py::bytes(f.slot.data(), f.slot.size()));
}

FirstEntry FirstFrom(const py::handle& h) {
  FirstEntry f;
  if (h.is_none()) return f;
  const auto t = h.cast<py::tuple>();
  f.index = t[0].cast<std::uint64_t>();
  const std::string slot = t[1].cast<std::string>();
  // The slot is an array of fixed size, so the length must match before the memcpy.
  if (slot.size() != f.slot.size()) throw py::value_error("a block's state is damaged");
  std::memcpy(f.slot.data(), slot.data(), slot.size());
  return f;
}

py::tuple OutputState(const BlockOutput& o) {
  return py::make_tuple(py::bytes(o.bytes), o.wrote, o.startsAtFirst, o.endsOpen, o.endsMidLine);
}

// The braces fill BlockOutput by position. Four of the five values are bools, so a changed order
// in OutputState or in the struct would still compile and mix them up.
BlockOutput OutputFrom(const py::handle& h) {
  const auto t = h.cast<py::tuple>();
  return {t[0].cast<std::string>(), t[1].cast<bool>(), t[2].cast<bool>(), t[3].cast<bool>(),
          t[4].cast<bool>()};
}

// The layout is known by position to BlockFrom alone: a field added or moved here must be changed
// there too, together with its size check. Workers and driver must therefore run the same layout.
py::tuple BlockState(const BlockResult& r) {
  py::list counts;
  for (const PassCounts& c : r.counts) {
    py::list words;
    for (const WordCounts& w : c.words) words.append(py::make_tuple(w.matches, w.unique, w.leading, FirstState(w.first)));
    counts.append(py::make_tuple(c.remaining, c.matched, FirstState(c.first), words));
  }
  py::object end = py::none();
  if (r.textEnd) end = py::make_tuple(r.textEnd->offset, r.textEnd->lineBreaks, r.textEnd->textFollows);
  return py::make_tuple(r.bytes, r.entries, r.lineBreaks, r.deleted, counts, OutputState(r.newPw),
                        OutputState(r.hazure), end);
}

BlockResult BlockFrom(const py::tuple& t) {
  // Catches a tuple of another shape before any field is read; a value of the wrong type makes its
  // cast throw instead.
  if (t.size() != 8) throw py::value_error("a block's state is damaged");
  BlockResult r;
  r.bytes = t[0].cast<std::uint64_t>();
  r.entries = t[1].cast<std::uint64_t>();
  r.lineBreaks = t[2].cast<std::uint64_t>();
  r.deleted = t[3].cast<std::vector<std::uint64_t>>();
  for (const py::handle pc : t[4].cast<py::list>()) {
    const auto c = pc.cast<py::tuple>();
    PassCounts counts;
    counts.remaining = c[0].cast<std::uint64_t>();
    counts.matched = c[1].cast<std::uint64_t>();
    counts.first = FirstFrom(c[2]);
    for (const py::handle pw : c[3].cast<py::list>()) {
      const auto w = pw.cast<py::tuple>();
      WordCounts word;
      word.matches = w[0].cast<std::uint64_t>();
      word.unique = w[1].cast<std::uint64_t>();
      word.leading = w[2].cast<std::uint64_t>();
      word.first = FirstFrom(w[3]);
      counts.words.push_back(word);
    }
    r.counts.push_back(std::move(counts));
  }
  r.newPw = OutputFrom(t[5]);
  r.hazure = OutputFrom(t[6]);
  // None means that no end of the text was recorded in this block, and textEnd stays empty.
  if (!t[7].is_none()) {
    const auto e = t[7].cast<py::tuple>();
    r.textEnd = TextEnd{e[0].cast<std::uint64_t>(), e[1].cast<std::uint64_t>(), e[2].cast<bool>()};
  }
  return r;
}

py::list BytesList(const std::vector<std::string>& texts) {
  py::list out;
  for (const std::string& t : texts) out.append(py::bytes(t));
  return out;
}

// A stream onto a file descriptor: what the driver's standard output and
// error are to the job's outputs, written in order with Python's (flushed
// before).
class FdBuffer : public std::streambuf {
 public:
  // The descriptor is borrowed: it is never closed here. Whatever is still pending is written by
  // the destructor, which has no way to report a failure.
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~FdBuffer() override { sync(); }

 protected:
  // Called when the buffer is full: sync empties it, then c becomes the first byte of the fresh
  // buffer. An eof as c asks for no byte to be stored, and not_eof turns it into a value that
  // means success.
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const char* p = pbase();
    // write may take fewer bytes than asked, on a pipe for instance: if 4096 of 65536 go out, the
    // next turn offers the remaining 61440.
    while (p < pptr()) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      // A signal that interrupts the call before anything is written is no failure; the same bytes
      // are offered again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      p += n;
    }
    // The pending range is reset once all of it is out. The -1 above makes the stream using this
    // buffer go bad.
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

 private:
  int fd_;
  char buffer_[1 << 16];
};

// The end of a batch job run on blocks filtered elsewhere (see
// voridngword_dask.py): the job and its passes stay alive with it.
class JobOutputs {
 public:
  JobOutputs(const BatchJob& job, const PassesObject& passes, int outFd, int errFd)
      : outBuffer_(outFd), errBuffer_(errFd), out_(&outBuffer_), err_(&errBuffer_) {
    if (job.status) throw py::value_error("the command ended in its checks; there is no job to run");
    std::vector<std::string> texts;
    for (const NgPass& p : job.cmd.passes) texts.push_back(p.text);
    // Block results name passes and words by position, so the texts must be equal in content and
    // order, and the look-alike setting too, or counts would land on the wrong words.
    if (texts != passes.texts() || job.cmd.lookAlike != passes.lookAlike()) {
      throw py::value_error("the passes are not the job's");
    }
    sink_ = std::make_unique<StreamedOutputs>(job.cmd, passes.chain(), out_, Durability::kToDisk);
    // Kept as a copy, so count, new_pw and hazure can still be read after Finish or Discard has
    // dropped the sink.
    options_ = sink_->blockOptions();
  }

  // What run_block must be told for this job's outputs.
  bool count() const { return options_.count; }
  bool newPw() const { return options_.newPw; }
  bool hazure() const { return options_.hazure; }

  bool Add(const py::tuple& state) {
    // Reads Python tuples, so it has to be done before the GIL is released; from then on the sink
    // works on C++ values.
    const BlockResult block = BlockFrom(state);
    StreamedOutputs& sink = Live();
    py::gil_scoped_release unlocked;
    return sink.Add(block);
  }
  void AddAfterEnd(std::uint64_t size, bool holdsText) { Live().AddAfterEnd(size, holdsText); }
  bool ended() { return Live().totals().ended(); }
  // The run failed: the temporary files go, nothing is replaced.
  void Discard() { sink_.reset(); }

  int Finish() {
    StreamedOutputs& sink = Live();
    int status;
    {
      // Covers the flushes as well: writing to a full pipe can block, and the reader may be a
      // Python thread that needs the GIL.
      py::gil_scoped_release unlocked;
      status = sink.Finish(out_, err_);
      out_.flush();
      err_.flush();
    }
    // From here on Add, AddAfterEnd, ended and a second Finish raise ValueError through Live,
    // while Discard does nothing.
    sink_.reset();
    return status;
  }

 private:
  StreamedOutputs& Live() {
    if (!sink_) throw py::value_error("the outputs are finished or discarded");
    return *sink_;
  }
  // The order of the members matters: the buffers exist before the streams that point to them, and
  // sink_, declared last, is destroyed first, while the stream it was given still exists.
  FdBuffer outBuffer_, errBuffer_;
  std::ostream out_, err_;
  BlockOptions options_;
  std::unique_ptr<StreamedOutputs> sink_;  // holds on to the job's command and the passes' chain
};

template <typename T>
void BindCommon(py::class_<T>& c) {
  // Chain itself is not bound to Python; pybind11 adapts its member function to T, so NgWords and
  // Passes share these methods without a common Python base class.
  c.def_property_readonly("look_alike", &Chain::lookAlike)
      .def(
          "matches",
          [](const T& self, const py::buffer& entry) {
            ByteView view(entry, "entry");
            return self.Matches(view.bytes());
          },
          py::arg("entry"),
          "Whether any pass matches the entry (one entry as stored: at most 15 bytes).")
      .def(
          "filter_block",
          [](const T& self, const py::buffer& block, unsigned threads) {
            // Run has taken the GIL back by the time it returns, so the bytes objects can be built
            // from its result.
            const BlockResult r = self.Run(block, PublicBlock(false, threads));
            return py::make_tuple(py::bytes(r.newPw.bytes), py::bytes(r.hazure.bytes));
          },
          py::arg("block"), py::arg("threads") = 0,
          "(new_pw, hazure): the bytes the batch command writes for a file of these bytes (a block "
          "that ends at a line end or at the end of the file). threads 0: one per core.")
      .def(
          "count_block",
          [](const T& self, const py::buffer& block, unsigned threads) {
            return self.WordMatches(self.Run(block, PublicBlock(true, threads)));
          },
          py::arg("block"), py::arg("threads") = 0,
          "Per NG word of every pass in order: the entries it matches among those remaining when "
          "its pass began (the matches column of --stats).");
}

}  // namespace
}  // namespace vng

PYBIND11_MODULE(voridngword, m) {
  using namespace vng;
  m.doc() = "NG-word passes of voridngword, compiled once and matched without the GIL.";

  // Derived from ValueError, so callers that catch ValueError get it too.
  g_tooLongType = PyErr_NewExceptionWithDoc(
      "voridngword.NgWordTooLong", "An NG-word line over 15 bytes; attributes pass_number, line, word.",
      PyExc_ValueError, nullptr);
  if (g_tooLongType == nullptr) throw py::error_already_set();
  // The module gets a reference of its own; the one in g_tooLongType is never given up, so the
  // type outlives a deleted module attribute.
  m.add_object("NgWordTooLong", py::handle(g_tooLongType));
  m.attr("MAX_NG_WORD_BYTES") = kMaxNgWordBytes;
  m.attr("MAX_ENTRY_BYTES") = kMaxEntryBytes;

  // Computed once at import. Unlike the NG texts these names become str, as pybind11 decodes
  // std::string as UTF-8.
  m.attr("BATCH_VALUE_OPTIONS") = [] {
    std::vector<std::string> names;
    for (std::string_view n : ValueOptions()) names.emplace_back(n);
    return names;
  }();

  // out, err, the file name and the texts are handed over as bytes: returned as std::string they
  // would be decoded as UTF-8, which fails on many 8-bit texts.
  py::class_<BatchJob>(m, "BatchJob", "A batch command line, parsed and checked (prepare_batch).")
      .def_readonly("status", &BatchJob::status, "None to go on; otherwise the exit status")
      .def_property_readonly("out", [](const BatchJob& j) { return py::bytes(j.out); })
      .def_property_readonly("err", [](const BatchJob& j) { return py::bytes(j.err); })
      .def_property_readonly("help", [](const BatchJob& j) { return j.cmd.help; })
      .def_property_readonly("password_file",
                             [](const BatchJob& j) {
                               // Both branches are wrapped in py::object because the conditional
                               // operator needs one common type.
                               return j.cmd.passwordFile ? py::object(py::bytes(j.cmd.passwordFile->text))
                                                         : py::object(py::none());
                             })
      .def_property_readonly("texts",
                             [](const BatchJob& j) {
                               std::vector<py::bytes> texts;
                               for (const NgPass& p : j.cmd.passes) texts.emplace_back(p.text);
                               return texts;
                             })
      .def_property_readonly("look_alike", [](const BatchJob& j) { return j.cmd.lookAlike; })
      .def_property_readonly("dry_run", [](const BatchJob& j) { return j.cmd.dryRun; })
      .def_property_readonly("counts", [](const BatchJob& j) { return j.cmd.counts(); });
  m.def(
      "prepare_batch",
      [](const py::iterable& args) {
        std::vector<std::string> bytes;
        for (const py::handle h : args) bytes.push_back(AsBytes(h, "each argument"));
        return PrepareJob(bytes);
      },
      py::arg("args"),
      "Parses and checks a batch command line (arguments as bytes) as voridngword does before it "
      "reads the password file.");

  m.def(
      "run_block",
      [](const PassesObject& passes, const py::buffer& block, bool count, bool newPw, bool hazure,
         unsigned threads) {
        // count, new_pw and hazure should be those of the job's BatchOutputs, so that the tuple
        // holds what its sink will need. threads defaults to 1 here, not 0 as in filter_block, so
        // blocks filtered side by side do not each spread over every core.
        BlockOptions options;
        options.end = BlockEnd::kInputEnd;
        options.count = count;
        options.newPw = newPw;
        options.hazure = hazure;
        options.threads = threads;
        return BlockState(passes.Run(block, options));
      },
      py::arg("passes"), py::arg("block"), py::arg("count") = false, py::arg("new_pw") = true,
      py::arg("hazure") = true, py::arg("threads") = 1,
      "One block filtered alone (it ends at a line end or at the end of the file): everything "
      "joining it to the others needs, as plain values for BatchOutputs.add.");
  m.def(
      "holds_text_besides_breaks",
      [](const py::buffer& block) {
        // Its answer is meant for the holds_text of add_after_end, for blocks behind the end of
        // the text, which need no filtering.
        ByteView view(block, "block");
        return HoldsTextBesidesBreaks(view.bytes());
      },
      py::arg("block"), "Whether the bytes hold anything but Ctrl-Z, CR and LF.");

  py::class_<NgWordsObject> ngWords(m, "NgWords",
                                    "One NG WORD text compiled once, as one press of DELETE PW.");
  ngWords
      .def(py::init([](const py::object& text, bool lookAlike) {
             return std::make_unique<NgWordsObject>(AsBytes(text, "NG text"), lookAlike);
           }),
           py::arg("text"), py::arg("look_alike") = false)
      .def_property_readonly("text", [](const NgWordsObject& self) { return py::bytes(self.texts().front()); })
      .def(py::pickle(
          [](const NgWordsObject& self) {
            // Only the source text and the flag are pickled; loading compiles them again through
            // the normal constructor, so each process that unpickles one pays for compiling once
            // per load.
            return py::make_tuple(py::bytes(self.texts().front()), self.lookAlike());
          },
          [](const py::tuple& state) {
            return std::make_unique<NgWordsObject>(state[0].cast<std::string>(), state[1].cast<bool>());
          }));
  BindCommon(ngWords);

  py::class_<PassesObject> passes(m, "Passes", "NG WORD texts applied in order, one pass each.");
  passes
      .def(py::init([](const py::iterable& texts, bool lookAlike) {
             return std::make_unique<PassesObject>(TextList(texts), lookAlike);
           }),
           py::arg("texts"), py::arg("look_alike") = false)
      .def_property_readonly("texts", [](const PassesObject& self) { return BytesList(self.texts()); })
      .def("__len__", [](const PassesObject& self) { return self.chain().size(); })
      .def(py::pickle(
          [](const PassesObject& self) { return py::make_tuple(BytesList(self.texts()), self.lookAlike()); },
          [](const py::tuple& state) {
            // Pickled bytes come back as std::string unchanged, so texts() equals the original
            // list and JobOutputs accepts a copy that has crossed processes.
            return std::make_unique<PassesObject>(state[0].cast<std::vector<std::string>>(),
                                                  state[1].cast<bool>());
          }));
  BindCommon(passes);

  // Calls go in file order: add for each block until it returns False, add_after_end for what
  // follows, then finish or discard. The keep_alive entries tie the job and the passes (arguments
  // 2 and 3; 1 is the new object) to this object, because its sink goes on using them after the
  // constructor.
  py::class_<JobOutputs>(m, "BatchOutputs",
                         "Writes a job's outputs from its blocks' results, added in file order: NEW-PW "
                         "and HAZURE while they come, everything else at finish(), all replaced only "
                         "then, with the batch command's messages on err_fd and what it prints on "
                         "out_fd (where --new-pw - writes too).")
      .def(py::init<const BatchJob&, const PassesObject&, int, int>(), py::arg("job"), py::arg("passes"),
           py::arg("out_fd") = 1, py::arg("err_fd") = 2, py::keep_alive<1, 2>(), py::keep_alive<1, 3>())
      .def_property_readonly("count", &JobOutputs::count, "run_block's count for this job")
      .def_property_readonly("new_pw", &JobOutputs::newPw, "run_block's new_pw for this job")
      .def_property_readonly("hazure", &JobOutputs::hazure, "run_block's hazure for this job")
      .def("add", &JobOutputs::Add, py::arg("block"),
           "The next block's run_block result; False once a Ctrl-Z has ended the text.")
      .def("add_after_end", &JobOutputs::AddAfterEnd, py::arg("size"), py::arg("holds_text"),
           "The bytes after the block where the text ended, and whether any of them is text.")
      .def_property_readonly("ended", &JobOutputs::ended)
      .def("discard", &JobOutputs::Discard, "Removes the temporary files; nothing is replaced.")
      .def("finish", &JobOutputs::Finish, "Writes the rest; returns the exit status.");
}
