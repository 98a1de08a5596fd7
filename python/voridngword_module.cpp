// The voridngword module: the compiled NG-word passes for Python. Texts,
// entries and blocks are bytes (the system's 8-bit code page, as in the
// files); every call that matches releases the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_options.h"
#include "filter/ng_pass.h"
#include "filter/ng_words.h"
#include "list/password_list.h"

namespace py = pybind11;

namespace vng {
namespace {

PyObject* g_tooLongType = nullptr;

// ValueError with the place of the refused word: pass (1-based, 0 for a
// lone NgWords), line, and the word's bytes.
[[noreturn]] void RaiseTooLong(std::size_t passNumber, const NgWordLine& line) {
  std::string message;
  if (passNumber != 0) message = "pass " + std::to_string(passNumber) + ", ";
  message += "line " + std::to_string(line.lineNumber) + ": NG word " +
             py::repr(py::bytes(line.text)).cast<std::string>() + " has " +
             std::to_string(line.text.size()) + " bytes; an NG word may have at most " +
             std::to_string(kMaxNgWordBytes) + " bytes";
  py::object error = py::reinterpret_borrow<py::object>(g_tooLongType)(message);
  error.attr("pass_number") = passNumber;
  error.attr("line") = line.lineNumber;
  error.attr("word") = py::bytes(line.text);
  PyErr_SetObject(g_tooLongType, error.ptr());
  throw py::error_already_set();
}

// The bytes of a bytes-like object, held for as long as the view lives (a
// bytearray cannot be resized meanwhile, so the GIL may be released).
class ByteView {
 public:
  explicit ByteView(const py::buffer& b, const char* what) : info_(b.request()) {
    if (info_.itemsize != 1 || info_.ndim > 1 || (info_.ndim == 1 && info_.strides[0] != 1)) {
      throw py::type_error(std::string(what) + " must be contiguous bytes");
    }
  }
  std::string_view bytes() const {
    return {static_cast<const char*>(info_.ptr), static_cast<std::size_t>(info_.size)};
  }

 private:
  py::buffer_info info_;
};

// NG texts applied in order, each a pass; NgWords is the case of one.
class Chain {
 public:
  Chain(const std::vector<std::string>& texts, bool lookAlike, bool numbered) : lookAlike_(lookAlike) {
    passes_.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      {
        py::gil_scoped_release unlocked;
        passes_.emplace_back(texts[i], CompileOptions{.lookAlike = lookAlike, .tuning = {}});
      }
      const PreparedPass& pass = passes_.back();
      if (const std::uint32_t tooLong = pass.tooLongLine()) {
        for (const NgWordLine& line : pass.lines()) {
          if (line.lineNumber == tooLong) RaiseTooLong(numbered ? i + 1 : 0, line);
        }
      }
    }
  }

  bool lookAlike() const { return lookAlike_; }
  std::vector<py::bytes> texts() const {
    std::vector<py::bytes> out;
    for (const PreparedPass& p : passes_) out.emplace_back(p.text());
    return out;
  }
  const std::vector<PreparedPass>& passes() const { return passes_; }

  // entry: one entry as stored (at most 15 bytes, its LF included when it
  // has one); bytes after a NUL are not part of it.
  bool Matches(std::string_view entry) const {
    if (entry.size() > kMaxEntryBytes) {
      throw py::value_error("an entry holds at most " + std::to_string(kMaxEntryBytes) + " bytes, not " +
                            std::to_string(entry.size()));
    }
    alignas(16) char slot[kSlotSize] = {};
    const std::size_t nul = entry.find('\0');
    const std::string_view text = entry.substr(0, nul);
    std::memcpy(slot, text.data(), text.size());
    py::gil_scoped_release unlocked;
    for (const PreparedPass& p : passes_) {
      if (p.runnable() && p.set().Matches(slot)) return true;
    }
    return false;
  }

 private:
  bool lookAlike_;
  std::vector<PreparedPass> passes_;
};

struct NgWordsObject : Chain {
  NgWordsObject(const std::string& text, bool lookAlike) : Chain({text}, lookAlike, false) {}
};

struct PassesObject : Chain {
  PassesObject(const std::vector<std::string>& texts, bool lookAlike) : Chain(texts, lookAlike, true) {}
};

std::string AsBytes(const py::handle& h, const char* what) {
  if (py::isinstance<py::str>(h)) {
    throw py::type_error(std::string(what) + " must be bytes, not str (NG texts are 8-bit, as in the files)");
  }
  ByteView view(py::reinterpret_borrow<py::buffer>(h), what);
  return std::string(view.bytes());
}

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
  std::ostringstream out, err;
  const int status = PrepareBatch(converted, job.cmd, out, err);
  if (status != kGoOn) job.status = status;
  job.out = out.str();
  job.err = err.str();
  return job;
}

template <typename T>
void BindCommon(py::class_<T>& c) {
  c.def_property_readonly("look_alike", &Chain::lookAlike)
      .def(
          "matches",
          [](const T& self, const py::buffer& entry) {
            ByteView view(entry, "entry");
            return self.Matches(view.bytes());
          },
          py::arg("entry"),
          "Whether any pass matches the entry (one entry as stored: at most 15 bytes).");
}

}  // namespace
}  // namespace vng

PYBIND11_MODULE(voridngword, m) {
  using namespace vng;
  m.doc() = "NG-word passes of voridngword, compiled once and matched without the GIL.";

  g_tooLongType = PyErr_NewExceptionWithDoc(
      "voridngword.NgWordTooLong", "An NG-word line over 15 bytes; attributes pass_number, line, word.",
      PyExc_ValueError, nullptr);
  if (g_tooLongType == nullptr) throw py::error_already_set();
  m.add_object("NgWordTooLong", py::handle(g_tooLongType));
  m.attr("MAX_NG_WORD_BYTES") = kMaxNgWordBytes;
  m.attr("MAX_ENTRY_BYTES") = kMaxEntryBytes;

  m.attr("BATCH_VALUE_OPTIONS") = [] {
    std::vector<std::string> names;
    for (std::string_view n : ValueOptions()) names.emplace_back(n);
    return names;
  }();

  py::class_<BatchJob>(m, "BatchJob", "A batch command line, parsed and checked (prepare_batch).")
      .def_readonly("status", &BatchJob::status, "None to go on; otherwise the exit status")
      .def_property_readonly("out", [](const BatchJob& j) { return py::bytes(j.out); })
      .def_property_readonly("err", [](const BatchJob& j) { return py::bytes(j.err); })
      .def_property_readonly("help", [](const BatchJob& j) { return j.cmd.help; })
      .def_property_readonly("password_file",
                             [](const BatchJob& j) {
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

  py::class_<NgWordsObject> ngWords(m, "NgWords",
                                    "One NG WORD text compiled once, as one press of DELETE PW.");
  ngWords
      .def(py::init([](const py::object& text, bool lookAlike) {
             return std::make_unique<NgWordsObject>(AsBytes(text, "NG text"), lookAlike);
           }),
           py::arg("text"), py::arg("look_alike") = false)
      .def_property_readonly("text", [](const NgWordsObject& self) { return self.texts().front(); })
      .def(py::pickle(
          [](const NgWordsObject& self) { return py::make_tuple(self.texts().front(), self.lookAlike()); },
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
      .def_property_readonly("texts", &Chain::texts)
      .def("__len__", [](const PassesObject& self) { return self.passes().size(); })
      .def(py::pickle(
          [](const PassesObject& self) { return py::make_tuple(self.texts(), self.lookAlike()); },
          [](const py::tuple& state) {
            return std::make_unique<PassesObject>(state[0].cast<std::vector<std::string>>(),
                                                  state[1].cast<bool>());
          }));
  BindCommon(passes);
}
