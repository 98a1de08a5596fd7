// vng_bench_window: what a user of the window waits for. Drives the real
// dialog code through the window double: Load (F1) of a password file, then
// the Delete command (F5) with an NG-word text, each timed from the key to
// the end of the command, and checks the counts against the engine run
// directly on the same files. The preview (F6) and the undo (F8) of the
// same pass are timed beside it, and F5 after F6, which finds the words
// compiled already.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/voridngwordgui_dlg.h"
#include "filter/ng_filter.h"
#include "list/password_list.h"
#include "res/resource.h"
#include "tests/double/window_double.h"
#include "ui/window.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vng_bench_window PASSWORD_FILE NG_WORD_FILE\n");
    return 2;
  }
  vng_test::DoublePlatform platform;
  ui::PlatformScope installed(platform);
  const std::filesystem::path passwords = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  // The NG WORD box holds CR LF line breaks.
  std::string ngText;
  for (char c : std::string(std::istreambuf_iterator<char>(in), {})) {
    if (c == '\n' && (ngText.empty() || ngText.back() != '\r')) ngText += '\r';
    ngText += c;
  }

  // The engine alone on every thread, as the batch command runs it: the
  // expected counts, and the pass the Delete command is held against (the
  // fastest of a few runs, like the window's).
  vng::PasswordList list;
  std::uint32_t wantDeleted = 0;
  const vng::LoadOutcome direct = vng::LoadPasswordFile(passwords, list);
  double batchPass = 1e300;
  for (int round = 0; round < 5; ++round) {
    vng::NgLog log;
    std::uint32_t deleted = 0;
    std::fill(list.flags(), list.flags() + list.entryCount(), std::uint8_t{0});
    const auto t = std::chrono::steady_clock::now();
    vng::RunNgFilter(ngText, deleted, list, log);
    batchPass = std::min(batchPass, Seconds(t));
    wantDeleted = deleted;
  }
  list.Release();

  CVoridNGwordGUIDlg dialog;
  vng_test::WindowDouble window(dialog);
  window.Start();

  window.fileAnswers.push_back(passwords);
  auto start = std::chrono::steady_clock::now();
  window.KeyDown(ui::keys::kF1);
  const double load = Seconds(start);

  // The same words with the first line moved to the end: the same
  // entries go, but the window compiles it as a new text.
  std::string rotated = ngText;
  if (const std::size_t nl = ngText.find('\n'); nl != std::string::npos && nl + 1 < ngText.size()) {
    std::string rest = ngText.substr(nl + 1);
    if (rest.back() != '\n') rest += "\r\n";
    rotated = rest + ngText.substr(0, nl + 1);
  }
  // Each round: a text just typed, previewed (F6), applied (F5, its words
  // compiled by the preview) and taken back (F8); then the other text typed
  // and applied at once (F5, compiled by it) and taken back. The fastest
  // run of each counts, so all stand on a warm list alike and a busy
  // machine disturbs them less.
  constexpr int kRounds = 5;
  const std::string wantText = std::to_string(wantDeleted);
  const std::u8string previewHead = u8"削除される件数: " + std::u8string(wantText.begin(), wantText.end()) + u8"\n";
  double preview = 1e300, pass = 1e300, afterPreview = 1e300, undo = 1e300;
  std::size_t historyBytes = 0;
  const auto timedPass = [&](double& best) {
    start = std::chrono::steady_clock::now();
    window.KeyDown(ui::keys::kF5);
    best = std::min(best, Seconds(start));
    const std::string total = window.Text(IDC_TOTAL);
    const std::string deleted = window.Text(IDC_DELETED);
    if (total != std::to_string(direct.count) || deleted != wantText || window.waitBegins != window.waitEnds) {
      std::fprintf(stderr, "window counts differ: TOTAL %s (want %u), DELETED %s (want %u)\n", total.c_str(),
                   direct.count, deleted.c_str(), wantDeleted);
      return false;
    }
    historyBytes = dialog.history().bytes();
    start = std::chrono::steady_clock::now();
    window.KeyDown(ui::keys::kF8);
    undo = std::min(undo, Seconds(start));
    if (window.Text(IDC_DELETED) != "0" || dialog.canUndo()) {
      std::fprintf(stderr, "the undo left DELETED at %s\n", window.Text(IDC_DELETED).c_str());
      return false;
    }
    return true;
  };
  for (int round = 0; round < kRounds; ++round) {
    window.Type(IDC_NGWORD, ngText);
    window.messages.clear();
    start = std::chrono::steady_clock::now();
    window.KeyDown(ui::keys::kF6);
    preview = std::min(preview, Seconds(start));
    if (window.messages.size() != 1 || !window.messages[0].starts_with(previewHead)) {
      std::fprintf(stderr, "the preview does not say %u deleted\n", wantDeleted);
      return 1;
    }
    if (!timedPass(afterPreview)) return 1;
    window.Type(IDC_NGWORD, rotated);
    if (!timedPass(pass)) return 1;
  }
  std::printf("window command path, %u entries, %s:\n", direct.count, argv[2]);
  std::printf("  Load (F1) to the first ten rows shown: %.3f s\n", load);
  std::printf("  DELETE PW (F5) to the masked rows shown: %.3f s (%u deleted); the batch pass on every thread %.3f s,\n"
              "    F5 / that pass %.2fx\n",
              pass, wantDeleted, batchPass, pass / batchPass);
  std::printf("  preview (F6) to its message: %.3f s (%.2fx the pass)\n", preview, preview / pass);
  std::printf("  DELETE PW (F5) after the preview of the same words: %.3f s (%.2fx the batch pass)\n", afterPreview,
              afterPreview / batchPass);
  std::printf("  undo (F8) to the rows shown again: %.3f s; the pass it took back held %.2f MB\n", undo,
              static_cast<double>(historyBytes) / 1e6);
  window.KeyDown(vng_test::kEscapeKey);
  return 0;
}
