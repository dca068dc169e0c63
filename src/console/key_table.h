// The fixed key table of the line editor: what each key of the keyboard
// means while a line is typed. Control codes below 32 are looked up in one
// column, extended keys (character 0 and a scan code) in the other; codes 32
// to 255 are characters. The line editor calls TranslateKey for every key.
#pragma once

#include <cstdint>

#include "console/keys.h"

namespace veldanor {

enum class EditCommand : std::uint8_t {
  AcceptLine,
  DeleteLeft,
  DeleteUnder,
  MoveLeft,
  MoveRight,
  MoveHome,
  MoveEnd,
  WordLeft,
  WordRight,
  DeleteToEnd,
  ClearLine,
  ToggleInsert,
  TabFill,
  NoAction,
  ToggleKeyLine,
  UserBreak,
};

enum class KeyKind : std::uint8_t {
  Character,    // goes into the pending batch
  Command,      // an EditCommand
  Bell,         // the batch is applied, the bell sounds
  FunctionKey,  // F1-F12: the batch is applied, nothing else (no texts assigned)
  Ignored,      // nothing at all
};

struct KeyMeaning {
  KeyKind kind = KeyKind::Ignored;
  EditCommand command = EditCommand::NoAction;  // for Command
  bool insert_off = false;                      // the command switches InsertMode off
  std::uint8_t character = 0;                   // for Character
  friend bool operator==(const KeyMeaning&, const KeyMeaning&) = default;
};

KeyMeaning TranslateKey(Key key);

}  // namespace veldanor
