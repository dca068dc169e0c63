// The line editor's loop, its commands, the pending batch and the display
// update. Every echoed character goes through WriteChar; after an edit only
// the text from the first changed index to the end is written again.
#include "console/line_editor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "console/key_table.h"
#include "console/text_screen.h"
#include "errors/run_time_error.h"

namespace veldanor {
namespace {

// Characters that make up words for WordLeft and WordRight.
bool IsWordCharacter(std::uint8_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z');
}

class Editor {
 public:
  explicit Editor(Console& console)
      : console_(console),
        // With both streams redirected the editing shows nothing.
        echo_(!(console.stdin_redirected && console.stdout_redirected)) {}

  LineBuffer Run();

 private:
  // ---- the screen ----
  void Put(std::uint8_t code);
  void StepBack();
  void ResolveWrap();
  void Update(int from, int old_length);

  // ---- the text ----
  void ApplyCodes(const std::uint8_t* codes, int count);
  void ApplyBatch();
  void AddToBatch(std::uint8_t code);
  void Remove(int index);

  // ---- the commands ----
  bool Perform(EditCommand command);  // true: the line is accepted
  void MoveLeft();
  void MoveRight();
  void MoveTo(int index);  // MoveHome, MoveEnd: p := index, rewrite from the old p
  void WordLeft();
  void WordRight();
  void DeleteLeft();
  void DeleteUnder();
  void Truncate(int length);  // DeleteToEnd, ClearLine: the text cut at length
  void Accept();
  std::uint8_t At(int index) const { return line_.text[static_cast<std::size_t>(index)]; }

  Console& console_;
  const bool echo_;
  LineBuffer line_;
  bool insert_mode_ = false;
  std::uint8_t batch_[kPendingBatchSize] = {};
  int batch_length_ = 0;
  int screen_index_ = 0;  // the text index at which the screen cursor stands
};

// ==== The screen ====

void Editor::Put(std::uint8_t code) {
  if (echo_) WriteChar(console_, code);
}

// One place back: within the row, from the wrap-pending state to the last
// column, or from column 1 to the last column of the row above.
void Editor::StepBack() {
  if (!echo_) return;
  const TextScreen& screen = console_.screen;
  if (screen.cursor_column > 1) {
    SetCursor(console_, screen.cursor_row, std::min(screen.cursor_column - 1, screen.width));
  } else {
    SetCursor(console_, std::max(screen.cursor_row - 1, screen.text_top), screen.width);
  }
}

// After a character went into the last column, the cursor waits behind it.
// Writing the character under the cursor again (a blank behind the end)
// makes the wrap happen now, scrolling if needed; then the cursor steps back
// onto it, at the start of the next row.
void Editor::ResolveWrap() {
  if (!echo_ || console_.screen.cursor_column <= console_.screen.width) return;
  Put(screen_index_ < line_.length ? line_.text[static_cast<std::size_t>(screen_index_)] : ' ');
  StepBack();
}

// The display after an edit: step back to the first index that may have
// changed, write the text from there to the end, blank what the text lost,
// and step back to p.
void Editor::Update(int from, int old_length) {
  if (!echo_) return;
  from = std::min(from, screen_index_);
  for (; screen_index_ > from; --screen_index_) StepBack();
  for (int i = from; i < line_.length; ++i) Put(line_.text[static_cast<std::size_t>(i)]);
  const int removed = old_length - line_.length;
  for (int i = 0; i < removed; ++i) Put(' ');
  for (int i = 0; i < removed; ++i) StepBack();
  for (screen_index_ = line_.length; screen_index_ > line_.cursor; --screen_index_) StepBack();
  if (line_.cursor == line_.length) ResolveWrap();
}

// ==== The text ====

// Applies codes at p, inserted or overwriting. A result longer than 255
// characters discards all of them with one bell.
void Editor::ApplyCodes(const std::uint8_t* codes, int count) {
  if (count == 0) return;
  const int old_cursor = line_.cursor;
  const int old_length = line_.length;
  std::uint8_t* text = line_.text.data();
  if (insert_mode_) {
    if (old_length + count > kMaxLineLength) {
      Beep(console_);
      return;
    }
    std::memmove(text + old_cursor + count, text + old_cursor,
                 static_cast<std::size_t>(old_length - old_cursor));
    line_.length = old_length + count;
  } else {
    const int growth = count - (old_length - old_cursor);
    if (growth > 0 && old_length + growth > kMaxLineLength) {
      Beep(console_);
      return;
    }
    line_.length = std::max(old_length, old_cursor + count);
  }
  std::memcpy(text + old_cursor, codes, static_cast<std::size_t>(count));
  text[line_.length] = 0;
  line_.cursor = old_cursor + count;
  Update(old_cursor, old_length);
}

void Editor::ApplyBatch() {
  const int count = batch_length_;
  batch_length_ = 0;
  ApplyCodes(batch_, count);
}

void Editor::AddToBatch(std::uint8_t code) {
  if (batch_length_ == kPendingBatchSize) ApplyBatch();
  batch_[batch_length_++] = code;
}

void Editor::Remove(int index) {
  std::uint8_t* text = line_.text.data();
  // The terminator moves along.
  std::memmove(text + index, text + index + 1, static_cast<std::size_t>(line_.length - index));
  --line_.length;
}

// ==== The commands ====

void Editor::MoveLeft() {
  if (line_.cursor == 0) return;
  --line_.cursor;
  if (!echo_) return;
  StepBack();
  --screen_index_;
}

void Editor::MoveRight() {
  if (line_.cursor == line_.length) {
    AddToBatch(' ');  // at the end: lengthens the line by a blank
    return;
  }
  Put(line_.text[static_cast<std::size_t>(line_.cursor)]);
  ++line_.cursor;
  if (!echo_) return;
  ++screen_index_;
  ResolveWrap();
}

void Editor::MoveTo(int index) {
  const int from = line_.cursor;
  line_.cursor = index;
  Update(from, line_.length);
}

// The line goes back with the output position where the cursor stood; with
// standard output redirected the whole line is written there once.
void Editor::Accept() {
  const int row = console_.screen.cursor_row;
  const int column = console_.screen.cursor_column;
  if (console_.stdout_redirected) {
    OutputText(console_, std::string_view(reinterpret_cast<const char*>(line_.text.data()),
                                          static_cast<std::size_t>(line_.length)));
  }
  MoveTo(line_.length);
  if (echo_) SetCursor(console_, row, column);
  HideCursor(console_);
}

// Backspace: the character left of the cursor, or at the start of the line
// the one under it.
void Editor::DeleteLeft() {
  if (line_.length == 0) return;
  const int old_length = line_.length;
  if (line_.cursor > 0) --line_.cursor;
  Remove(line_.cursor);
  Update(line_.cursor, old_length);
}

void Editor::DeleteUnder() {
  if (line_.cursor == line_.length) return;
  const int old_length = line_.length;
  Remove(line_.cursor);
  Update(line_.cursor, old_length);
}

// To the start of the word before the cursor, over the gap before it.
void Editor::WordLeft() {
  int target = line_.cursor;
  while (target > 0 && !IsWordCharacter(At(target - 1))) --target;
  while (target > 0 && IsWordCharacter(At(target - 1))) --target;
  while (line_.cursor > target) MoveLeft();
}

// Past the word under the cursor and the gap after it.
void Editor::WordRight() {
  int target = line_.cursor;
  while (target < line_.length && IsWordCharacter(At(target))) ++target;
  while (target < line_.length && !IsWordCharacter(At(target))) ++target;
  while (line_.cursor < target) MoveRight();
}

void Editor::Truncate(int length) {
  const int old_length = line_.length;
  line_.length = length;
  line_.cursor = std::min(line_.cursor, length);
  line_.text[static_cast<std::size_t>(length)] = 0;
  Update(length, old_length);
}

bool Editor::Perform(EditCommand command) {
  static constexpr std::uint8_t kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  switch (command) {
    case EditCommand::AcceptLine: Accept(); return true;
    case EditCommand::DeleteLeft: DeleteLeft(); break;
    case EditCommand::DeleteUnder: DeleteUnder(); break;
    case EditCommand::MoveLeft: MoveLeft(); break;
    case EditCommand::MoveRight: MoveRight(); break;
    case EditCommand::MoveHome: MoveTo(0); break;
    case EditCommand::MoveEnd: MoveTo(line_.length); break;
    case EditCommand::WordLeft: WordLeft(); break;
    case EditCommand::WordRight: WordRight(); break;
    case EditCommand::DeleteToEnd: Truncate(line_.cursor); break;
    case EditCommand::ClearLine: Truncate(0); break;
    case EditCommand::ToggleInsert: insert_mode_ = !insert_mode_; break;
    case EditCommand::TabFill: ApplyCodes(kBlanks, 8 - line_.cursor % 8); break;
    case EditCommand::NoAction: break;
    case EditCommand::ToggleKeyLine: console_.key_line_shown = !console_.key_line_shown; break;
    case EditCommand::UserBreak:
      // The rest of the line is written again, so that "*Break*" follows the
      // whole text.
      MoveTo(line_.length);
      BreakStop();
  }
  return false;
}

// ==== The main loop ====

LineBuffer Editor::Run() {
  SetUpScreen(console_);
  ResolveWrap();  // the prompt may have ended in the last column
  HideCursor(console_);
  KeySource* keys = console_.keys;
  for (;;) {
    // Typed characters are applied when the typist pauses; from redirected
    // input only when 16 are collected or another key comes.
    if (keys == nullptr || !keys->KeyWaiting()) {
      if (!console_.stdin_redirected) ApplyBatch();
      ShowCursor(console_, insert_mode_ ? CursorShape::Block : CursorShape::Underline);
      FlushDisplay(console_);
    }
    const std::optional<Key> key = keys != nullptr ? keys->ReadKey() : std::optional<Key>();
    HideCursor(console_);
    if (!key) {
      // The input has ended before Enter.
      ApplyBatch();
      MoveTo(line_.length);
      FlushDisplay(console_);
      RaiseRunTimeError(kInputPastEndOfFile);
    }
    const KeyMeaning meaning = TranslateKey(*key);
    switch (meaning.kind) {
      case KeyKind::Character: AddToBatch(meaning.character); break;
      case KeyKind::Command:
        ApplyBatch();
        if (meaning.insert_off) insert_mode_ = false;
        if (Perform(meaning.command)) return line_;
        break;
      case KeyKind::Bell:
        ApplyBatch();
        Beep(console_);
        break;
      case KeyKind::FunctionKey: ApplyBatch(); break;
      case KeyKind::Ignored: break;
    }
  }
}

}  // namespace

LineBuffer LineEditor(Console& console) {
  return Editor(console).Run();
}

}  // namespace veldanor
