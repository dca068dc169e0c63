// What the wire carries: the real program on a pseudo-terminal whose
// emulated terminal (libvterm) answers as a family's terminal does, or not at
// all, every byte it receives counted (the questions included), every cell
// of the frames that matter checked against the screen model of the same
// keys, and each frame beside the careful bound: the bytes that a careful
// renderer needs for the cells that changed, computed here from the model
// alone (one erase where the family erases in colour, then for each run of
// changed cells its move, its colour changes and its glyphs; EL or ECH for a
// run of blanks where that is shorter).
//
//   the first frame (to the first prompt), a whole typical run (5, 36, 27.5,
//   Enter, put-back included) and the repaint after a resize, per family;
//   each edit key, its bytes beside its careful bound.
//
// Each key is sent after the previous one's output has been quiet for a
// while: a measurement, not a test; it reports ratios and asserts nothing
// but the cells. Run by `make bench`:
//   ./build/tests/measure_wire_bytes [program]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/fakes.h"
#include "console/scripted_keys.h"
#include "conversion/dialogue.h"
#include "errors/run_time_error.h"
#include "harness/vterm_harness.h"
#include "runtime/termination.h"
#include "terminal/code_page_437.h"
#include "terminal/screen_renderer.h"
#include "terminal/terminal_family.h"

namespace {

using veldanor::ScreenCell;
using veldanor::TextScreen;
using veldanor::testkit::kExpectedAnsi;
using veldanor::testkit::ProgramOptions;
using veldanor::testkit::PtySession;
using veldanor::testkit::VirtualTerminal;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kPrompt = "Ore ..........";

// A key as the terminal sends it and as the model's keyboard gives it.
struct Step {
  const char* name;
  std::string wire;
  std::string model;  // ScriptedKeys notation
};

// A family's terminal: what TERM says, whether it answers, whether its
// erases take the colour set, and whether it shows colours at all.
struct Profile {
  const char* name;
  const char* term;
  bool answers;
  bool erase_colour;
  bool colours;
  bool honours_rep;  // REP carried out (only to show what an older build sent)
};

// ---- The careful bound -----------------------------------------------------

int Digits(int n) {
  return static_cast<int>(std::to_string(n).size());
}

// CSI n <final>, n left out when 1.
int Counted(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

int SgrParameter(int attribute, int part) {
  if (part == 0) return (attribute & 128) != 0 ? 5 : 25;
  if (part == 1) {
    const int ansi = kExpectedAnsi[attribute & 15];
    return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
  }
  return 40 + kExpectedAnsi[(attribute >> 4) & 7];
}

// The fewest SGR bytes from one attribute (nullopt: not known) to another.
int SgrBytes(std::optional<int> from, int to, bool colours) {
  if (from && *from == to) return 0;
  if (!colours) {
    if (from && ((*from ^ to) & 128) == 0) return 0;
    return (to & 128) != 0 ? 6 : 4;  // CSI 0;5 m or CSI 0 m
  }
  if (!from) {
    return 3 + ((to & 128) != 0 ? 4 : 2) + Digits(SgrParameter(to, 1)) + 1 +
           Digits(SgrParameter(to, 2));
  }
  int bytes = 2;  // CSI, then the parameters and their separators, then m
  int parameters = 0;
  const int masks[3] = {128, 15, 0x70};
  for (int part = 0; part < 3; ++part) {
    if ((*from & masks[part]) != (to & masks[part])) {
      bytes += Digits(SgrParameter(to, part));
      ++parameters;
    }
  }
  return bytes + parameters - 1 + 1;
}

// What a careful renderer knows the terminal shows, and costs it counts.
class CarefulBound {
 public:
  CarefulBound(const Profile& p)
      : erase_(p.erase_colour || !p.colours),
        colours_(p.colours),
        traits_(&veldanor::platform::TraitsOf(veldanor::platform::TerminalFamilyFromTerm(p.term))) {
  }

  // The bytes from nothing to screen (modes, erase, cells, cursor).
  long Frame(const TextScreen& screen) {
    long bytes =
        5 + 3 + Digits(screen.text_top) + 1 + Digits(screen.text_bottom);  // DECAWM, DECSTBM
    shown_.assign(screen.cells.size(), std::nullopt);
    attribute_.reset();
    row_.reset();
    visible_.reset();
    shape_.reset();
    bytes += 4;  // ED
    if (erase_) {
      std::vector<int> counts(256);
      for (const ScreenCell& cell : screen.cells) {
        if (Blank(cell)) ++counts[cell.attribute];
      }
      const int most =
          static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
      bytes += SgrBytes(attribute_, most, colours_);
      attribute_ = most;
      std::fill(shown_.begin(), shown_.end(), ScreenCell{' ', static_cast<std::uint8_t>(most)});
    }
    return bytes + Update(screen);
  }

  // The bytes from what was shown to screen.
  long Update(const TextScreen& screen) {
    long bytes = 0;
    const int w = screen.width;
    for (int row = 1; row <= screen.height; ++row) {
      int column = 1;
      while (column <= w) {
        if (Same(row, column, screen)) {
          ++column;
          continue;
        }
        const ScreenCell& cell = screen.Cell(row, column);
        bytes += Move(row, column, &screen);
        bytes += SgrBytes(attribute_, cell.attribute, colours_);
        attribute_ = cell.attribute;
        if (erase_ && Blank(cell)) {
          int end = column;
          while (end < w && screen.Cell(row, end + 1) == cell) ++end;
          int last = column;
          for (int c = column; c <= end; ++c) {
            if (!Same(row, c, screen)) last = c;
          }
          const int count = last - column + 1;
          const int ech = Counted(count) + Counted(count);
          if (end == w && count > 3) {
            bytes += 3;
            last = w;
          } else if (ech < count) {
            bytes += Counted(count);
          } else {
            bytes += count;
            column_ = last + 1;
          }
          for (int c = column; c <= last; ++c) Shown(row, c, w) = cell;
          column = last + 1;
          continue;
        }
        // A run of changed cells, with gaps of up to three unchanged ones
        // written again.
        int c = column;
        int gap = 0;
        int last = column;
        while (c <= w && gap <= 3) {
          if (Same(row, c, screen)) {
            ++gap;
          } else if (screen.Cell(row, c).attribute != cell.attribute) {
            break;
          } else {
            gap = 0;
            last = c;
          }
          ++c;
        }
        for (int k = column; k <= last; ++k) {
          bytes += static_cast<long>(
              veldanor::platform::Cp437Utf8Table()[screen.Cell(row, k).code].size());
          Shown(row, k, w) = screen.Cell(row, k);
        }
        column = last + 1;
        column_ = column;
      }
    }
    const int cursor_column = std::min(screen.cursor_column, w);
    bytes += Move(screen.cursor_row, cursor_column, &screen);
    using veldanor::platform::ShapeControl;
    if (screen.cursor_visible && shape_ != screen.cursor_shape &&
        traits_->shape != ShapeControl::None) {
      bytes += 5;
    }
    if (screen.cursor_visible) shape_ = screen.cursor_shape;
    if (visible_ != screen.cursor_visible && traits_->visibility) bytes += 6;
    visible_ = screen.cursor_visible;
    if (screen.cursor_visible) {
      bytes += SgrBytes(attribute_, screen.attribute, colours_);
      attribute_ = screen.attribute;
    }
    return bytes;
  }

 private:
  bool Blank(const ScreenCell& cell) const {
    return (cell.attribute & 128) == 0 && veldanor::platform::Cp437Utf8Table()[cell.code] == " ";
  }
  std::optional<ScreenCell>& Shown(int row, int column, int w) {
    return shown_[static_cast<std::size_t>((row - 1) * w + column - 1)];
  }
  bool Same(int row, int column, const TextScreen& screen) {
    const std::optional<ScreenCell>& shown = Shown(row, column, screen.width);
    if (!shown) return false;
    const ScreenCell& want = screen.Cell(row, column);
    if (colours_) return *shown == want;
    return shown->code == want.code && ((shown->attribute ^ want.attribute) & 128) == 0;
  }
  // The shortest move: none, a step along the row (or the known cells in
  // between written again), CR LF to the next row's start, or CUP.
  int Move(int row, int column, const TextScreen* screen = nullptr) {
    int bytes = 3 + (row == 1 ? 0 : Digits(row)) + (column == 1 ? 0 : 1 + Digits(column));
    if (row_ && *row_ == row && column_) {
      if (*column_ == column) {
        bytes = 0;
      } else if (*column_ > column) {
        bytes = std::min({bytes, *column_ - column, Counted(*column_ - column)});
      } else {
        bytes = std::min(bytes, Counted(column - *column_));
        bool known = screen != nullptr;
        for (int c = *column_; known && c < column; ++c) {
          const std::optional<ScreenCell>& shown = Shown(row, c, screen->width);
          known = shown && shown->attribute == attribute_ && shown->code >= 32 && shown->code < 127;
        }
        if (known) bytes = std::min(bytes, column - *column_);
      }
    } else if (row_ && *row_ + 1 == row && column == 1) {
      bytes = 2;
    } else if (row_ && *row_ + 1 == row && column_ && *column_ == column) {
      bytes = 1;
    }
    row_ = row;
    column_ = column;
    return bytes;
  }

  bool erase_;
  bool colours_;
  const veldanor::platform::FamilyTraits* traits_;
  std::vector<std::optional<ScreenCell>> shown_;
  std::optional<int> attribute_;
  std::optional<int> row_, column_;
  std::optional<bool> visible_;
  std::optional<veldanor::CursorShape> shape_;
};

// ---- The model's run ---------------------------------------------------------

// The model's screens at each Show, with the count of keys read before it.
struct ModelRun {
  std::vector<std::pair<int, TextScreen>> shows;
  // The screen shown last before key `keys` is read.
  const TextScreen& Before(int keys) const {
    const TextScreen* last = &shows.front().second;
    for (const auto& [read, screen] : shows) {
      if (read <= keys) last = &screen;
    }
    return *last;
  }
};

ModelRun RunModel(const std::vector<Step>& steps) {
  using namespace veldanor;
  Console console;
  testkit::SetTerminalSize(console, 80, 25);
  testkit::ScriptedKeys keys;
  struct Recording : Display {
    const testkit::ScriptedKeys* keys = nullptr;
    ModelRun run;
    void Show(const TextScreen& screen) override {
      run.shows.emplace_back(keys->keys_read, screen);
    }
    void Repaint(const TextScreen& screen) override { Show(screen); }
    void Beep() override {}
  } display;
  display.keys = &keys;
  console.display = &display;
  console.keys = &keys;
  for (const Step& step : steps) keys.Pause().Keys(step.model);
  // One key more, not measured, so that the updates of the last one are
  // those before the next key wait (not those of the keys running out).
  keys.Pause().Keys("\x1b");
  // The keys run out at the last prompt: the model's run ends there.
  try {
    ConversionDialogue(console);
  } catch (const RunTimeError&) {
  }
  return display.run;
}

// The careful bound of each key: the updates that the model shows between
// the key and the next one, from what was shown before.
std::vector<long> KeyBounds(const ModelRun& model, std::size_t keys, const Profile& p,
                            long* first_frame) {
  CarefulBound bound(p);
  std::vector<long> per_key(keys, 0);
  bool first = true;
  for (const auto& [read, screen] : model.shows) {
    const long bytes = first ? bound.Frame(screen) : bound.Update(screen);
    if (first) {
      *first_frame = bytes;
    } else if (read >= 1 && static_cast<std::size_t>(read) <= keys) {
      per_key[static_cast<std::size_t>(read - 1)] += bytes;
    } else if (read == 0) {
      *first_frame += bytes;
    }
    first = false;
  }
  return per_key;
}

// ---- The wire ----------------------------------------------------------------

void Settle(PtySession& s, milliseconds quiet = milliseconds(80)) {
  s.WaitForQuiet(quiet);
}

// Whether the terminal shows the model's cells (top-left 80 x 25) and its
// cursor.
bool ShowsModel(const VirtualTerminal& term, const TextScreen& screen, bool colours) {
  for (int r = 1; r <= screen.height; ++r) {
    for (int c = 1; c <= screen.width; ++c) {
      const ScreenCell& want = screen.Cell(r, c);
      const auto cell = term.Cell(r, c);
      const int fg =
          colours ? kExpectedAnsi[want.attribute & 15] : veldanor::testkit::kDefaultColor;
      const int bg =
          colours ? kExpectedAnsi[(want.attribute >> 4) & 7] : veldanor::testkit::kDefaultColor;
      if (cell.character != veldanor::platform::Cp437ToUnicode(want.code) || cell.fg != fg ||
          cell.bg != bg || cell.blink != ((want.attribute & 128) != 0)) {
        std::fprintf(stderr, "cell %d,%d differs\n%s\n", r, c, term.ScreenText().c_str());
        return false;
      }
    }
  }
  return term.cursor_row() == screen.cursor_row &&
         term.cursor_column() == std::min(screen.cursor_column, screen.width);
}

ProgramOptions Options(const char* program, const Profile& p) {
  ProgramOptions options;
  options.path = program;
  options.env = {std::string("TERM=") + p.term, "LC_ALL=C.UTF-8"};
  return options;
}

void Prepare(PtySession& s, const Profile& p) {
  if (!p.answers) s.terminal().SetReplySink([](std::string_view) {});
  if (!p.honours_rep) s.terminal().IgnoreSequences("b");
  if (!p.erase_colour) s.terminal().EraseWithoutColour();
}

struct Figures {
  std::size_t first = 0, run = 0, resize = 0;
  long first_bound = 0, run_bound = 0, resize_bound = 0;
  std::vector<std::size_t> keys;
  std::vector<long> key_bounds;
  bool cells = true;
};

const std::vector<Step>& TypicalRun() {
  static const std::vector<Step> steps = {
      {"5", "5", "5"},       {"Enter", "\r", "\r"}, {"3", "3", "3"}, {"6", "6", "6"},
      {"Enter", "\r", "\r"}, {"2", "2", "2"},       {"7", "7", "7"}, {".", ".", "."},
      {"5", "5", "5"},       {"Enter", "\r", "\r"}};
  return steps;
}

const std::vector<Step>& Edits() {
  static const std::vector<Step> steps = [] {
    std::vector<Step> s = {{"first digit", "1", "1"}};
    for (char c : std::string("23456789012345"))
      s.push_back({"digit", std::string(1, c), std::string(1, c)});
    s.push_back({"Backspace at the end", "\x7f", "\x08"});
    s.push_back({"digit at the end", "6", "6"});
    s.push_back({"Left", "\x1b[D", "<Left>"});
    s.push_back({"Right", "\x1b[C", "<Right>"});
    s.push_back({"Home", "\x1b[H", "<Home>"});
    s.push_back({"End", "\x1b[F", "<End>"});
    return s;
  }();
  return steps;
}

Figures Measure(const char* program, const Profile& p) {
  Figures f;
  const veldanor::platform::TerminalFamily family =
      veldanor::platform::TerminalFamilyFromTerm(p.term);
  // The typical run, a resize at its finish prompt, and the final Enter.
  {
    PtySession s(Options(program, p));
    Prepare(s, p);
    s.WaitForRawMode();
    s.WaitForText(kPrompt);
    Settle(s);
    f.first = s.output().size();
    const ModelRun model = RunModel(TypicalRun());
    f.cells = f.cells && ShowsModel(s.terminal(), model.Before(0), p.colours);
    for (const Step& step : TypicalRun()) {
      s.SendKeys(step.wire);
      Settle(s);
    }
    f.cells = f.cells && ShowsModel(s.terminal(), model.Before(10), p.colours);
    const std::size_t before_resize = s.output().size();
    s.Resize(30, 100);
    Settle(s, milliseconds(150));
    f.resize = s.output().size() - before_resize;
    f.cells = f.cells && ShowsModel(s.terminal(), model.Before(10), p.colours);
    s.SendKeys("\r");
    s.WaitForExit(milliseconds(5000));
    f.run = s.output().size() - f.resize;
    // The questions: what went out before the first frame's modes. The
    // put-back: what the family needs to be left as it was.
    const std::size_t questions = s.output().find("\x1b[?7l");
    veldanor::platform::ScreenRenderer put_back(family);
    put_back.Render(model.shows.back().second);
    const std::size_t restore = put_back.PutBackBytes().size();
    long first = 0;
    std::vector<long> keys = KeyBounds(model, TypicalRun().size() + 1, p, &first);
    f.first_bound = first + static_cast<long>(questions);
    f.run_bound = first + static_cast<long>(questions + restore);
    for (long k : keys) f.run_bound += k;
    CarefulBound again(p);
    f.resize_bound = again.Frame(model.Before(10));
  }
  // The edit keys on a line of 15 digits.
  {
    PtySession s(Options(program, p));
    Prepare(s, p);
    s.WaitForRawMode();
    s.WaitForText(kPrompt);
    Settle(s);
    for (const Step& step : Edits()) {
      const std::size_t before = s.output().size();
      s.SendKeys(step.wire);
      Settle(s);
      f.keys.push_back(s.output().size() - before);
    }
    const ModelRun model = RunModel(Edits());
    f.cells = f.cells &&
              ShowsModel(s.terminal(), model.Before(static_cast<int>(Edits().size())), p.colours);
    long first = 0;
    f.key_bounds = KeyBounds(model, Edits().size(), p, &first);
    s.SendKeys("\x03");
    s.WaitForExit(milliseconds(5000));
  }
  return f;
}

double Ratio(std::size_t bytes, long bound) {
  return bound > 0 ? static_cast<double>(bytes) / static_cast<double>(bound) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : VELDANOR_BINARY;
  const Profile profiles[] = {
      {"xterm", "xterm-256color", true, true, true, false},
      {"xterm, silent", "xterm-256color", false, true, true, false},
      {"rxvt-unicode", "rxvt-unicode-256color", true, true, true, false},
      {"st", "st-256color", true, true, true, true},
      {"tmux", "tmux-256color", true, true, true, true},
      {"linux", "linux", true, true, true, false},
      {"screen, erase uncoloured", "screen-256color", true, false, true, false},
      {"vt100", "vt100", true, true, false, false},
  };
  std::printf("Bytes on the wire (questions included) / careful bound, cells checked:\n");
  std::printf("%-26s %17s %17s %17s %6s\n", "terminal", "first frame", "typical run",
              "resize repaint", "cells");
  bool all_cells = true;
  std::vector<std::pair<const char*, Figures>> measured;
  for (const Profile& p : profiles) {
    const Figures f = Measure(program, p);
    all_cells = all_cells && f.cells;
    std::printf("%-26s %5zu/%-5ld %4.2fx %5zu/%-5ld %4.2fx %5zu/%-5ld %4.2fx %6s\n", p.name,
                f.first, f.first_bound, Ratio(f.first, f.first_bound), f.run, f.run_bound,
                Ratio(f.run, f.run_bound), f.resize, f.resize_bound,
                Ratio(f.resize, f.resize_bound), f.cells ? "exact" : "WRONG");
    std::fflush(stdout);
    measured.emplace_back(p.name, f);
  }
  std::printf("\nEdit keys on a line of 15 digits, bytes / careful bound:\n%-22s", "key");
  for (const auto& [name, f] : measured) std::printf(" %9.9s", name);
  std::printf("\n");
  const std::vector<Step>& edits = Edits();
  for (std::size_t k = 0; k < edits.size(); ++k) {
    if (std::string(edits[k].name) == "digit") continue;
    std::printf("%-22s", edits[k].name);
    for (const auto& [name, f] : measured) {
      std::printf(" %4zu/%-4ld", f.keys[k], f.key_bounds[k]);
    }
    std::printf("\n");
  }
  return all_cells ? 0 : 1;
}
