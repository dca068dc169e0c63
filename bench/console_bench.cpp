// Speed of the redirected paths, on the program's own streams: standard
// input read from a file, standard output written to /dev/null.
// - Lines that are redone after "Overflow" or "Type mismatch", per input
//   byte, against lines redone for a character behind the number.
// - Printed text to redirected standard output, per output byte, against
//   fwrite of the same bytes in the same pieces.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/input_number.h"
#include "console/print.h"
#include "conversion/dialogue_texts.h"
#include "peers.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/standard_streams.h"

namespace veldanor {
namespace {

// ==== Redo lines ====

// A file of `count` copies of `line` and its CR, then one accepted line, so
// that one InputNumber reads the whole file.
class RedoInput {
 public:
  RedoInput(std::string_view line, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      bytes += line;
      bytes += '\r';
    }
    bytes += "5\r";
    size_ = bytes.size();
    file_ = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
  }
  ~RedoInput() { std::fclose(file_); }
  RedoInput(const RedoInput&) = delete;
  RedoInput& operator=(const RedoInput&) = delete;

  int Rewound() const {
    ::lseek(::fileno(file_), 0, SEEK_SET);
    return ::fileno(file_);
  }
  std::size_t size() const { return size_; }

 private:
  std::FILE* file_;
  std::size_t size_;
};

int DevNull() {
  static const int fd = ::open("/dev/null", O_WRONLY);
  return fd;
}

// Both streams redirected, as in `veldanor < lines > file`: nothing is
// echoed, the prompts, the lines and the redo rows go to the stream.
void RedoLines(benchmark::State& state, std::string_view line) {
  const RedoInput input(line, 10000);
  for (auto _ : state) {
    platform::StreamKeySource keys(input.Rewound());
    platform::PosixOutputStream output(DevNull());
    Console console;
    console.stdin_redirected = true;
    console.stdout_redirected = true;
    console.keys = &keys;
    console.output = &output;
    benchmark::DoNotOptimize(InputNumber(console, HoursPrompt, NoQuestionMark));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// The three lines have the same length, so per byte is also per line.
void BM_RedoLinesOverflow(benchmark::State& state) {
  RedoLines(state, "1E39");
}
BENCHMARK(BM_RedoLinesOverflow)->Unit(benchmark::kMillisecond);

void BM_RedoLinesTypeMismatch(benchmark::State& state) {
  RedoLines(state, "1.5%");
}
BENCHMARK(BM_RedoLinesTypeMismatch)->Unit(benchmark::kMillisecond);

void BM_RedoLinesPlain(benchmark::State& state) {
  RedoLines(state, "12,5");
}
BENCHMARK(BM_RedoLinesPlain)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kRedoPeers =
    bench::ComparedWith("BM_RedoLinesOverflow", "BM_RedoLinesPlain") &&
    bench::ComparedWith("BM_RedoLinesTypeMismatch", "BM_RedoLinesPlain");

// ==== Printed output ====

// The dialogue's printed texts: the title block, then the three result rows
// with a number-like text behind each label.
struct Item {
  std::string_view text;
  PrintTerminator terminator;
};
const std::vector<Item>& Items() {
  using enum PrintTerminator;
  static const std::vector<Item> items = {
      {"", Newline},
      {TitleText, Newline},
      {"", Newline},
      {TimeHeading, Newline},
      {"", Newline},
      {ArcHeading, Newline},
      {DegreesLabel, Semicolon},
      {" 84 ", Newline},
      {ArcMinutesLabel, Semicolon},
      {" 22.5 ", Newline},
      {ArcSecondsLabel, Semicolon},
      {" 49.5 ", Newline},
  };
  return items;
}

void PrintItems(Console& console) {
  for (const Item& item : Items()) PrintText(console, item.text, item.terminator);
}

// The bytes that each item puts into the stream, taken from the real path.
std::vector<std::string> ItemBytes() {
  struct Collect : OutputStream {
    void Write(std::string_view bytes) override { pieces.back().append(bytes); }
    std::vector<std::string> pieces;
  } collect;
  Console console;
  console.stdout_redirected = true;
  console.output = &collect;
  for (const Item& item : Items()) {
    collect.pieces.emplace_back();
    PrintText(console, item.text, item.terminator);
  }
  return collect.pieces;
}

std::size_t TotalSize(const std::vector<std::string>& pieces) {
  std::size_t total = 0;
  for (const std::string& piece : pieces) total += piece.size();
  return total;
}

constexpr int kRounds = 1000;

void BM_RedirectedPrintText(benchmark::State& state) {
  platform::PosixOutputStream output(DevNull());
  Console console;
  console.stdout_redirected = true;
  console.output = &output;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) PrintItems(console);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * kRounds * TotalSize(ItemBytes())));
}
BENCHMARK(BM_RedirectedPrintText);

// The same bytes in the same pieces through a fully buffered FILE.
void BM_FwriteSameBytes(benchmark::State& state) {
  const std::vector<std::string> pieces = ItemBytes();
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      for (const std::string& piece : pieces) std::fwrite(piece.data(), 1, piece.size(), null);
    }
  }
  std::fclose(null);
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * kRounds * TotalSize(pieces)));
}
BENCHMARK(BM_FwriteSameBytes);

[[maybe_unused]] const bool kOutputPeers =
    bench::ComparedWith("BM_RedirectedPrintText", "BM_FwriteSameBytes");

}  // namespace
}  // namespace veldanor
