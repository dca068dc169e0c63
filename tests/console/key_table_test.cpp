// The key table checked as data: the meaning of every control code, every
// character code and every extended key (by PC scan code).
#include "console/key_table.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace veldanor {
namespace {

TEST(KeyTableTest, EveryControlCodeHasItsMeaning) {
  // Every control code 1 to 31 is in exactly one of the lists: codes that
  // stand for themselves in the line, the bell codes, and the commands with
  // "off". Character 0 is no control code: it marks an extended key, and
  // with scan code 0 it is Ctrl+Break.
  const int characters[] = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  const int bells[] = {7, 12, 30, 31};
  struct {
    int code;
    EditCommand command;
    bool off;
  } const commands[] = {
      {13, EditCommand::AcceptLine, true},     {8, EditCommand::DeleteLeft, false},
      {29, EditCommand::MoveLeft, true},       {28, EditCommand::MoveRight, true},
      {11, EditCommand::MoveHome, true},       {14, EditCommand::MoveEnd, true},
      {2, EditCommand::WordLeft, true},        {6, EditCommand::WordRight, true},
      {5, EditCommand::DeleteToEnd, true},     {27, EditCommand::ClearLine, true},
      {21, EditCommand::ClearLine, true},      {18, EditCommand::ToggleInsert, false},
      {9, EditCommand::TabFill, false},        {10, EditCommand::NoAction, true},
      {20, EditCommand::ToggleKeyLine, false}, {3, EditCommand::UserBreak, true},
  };
  for (int code = 1; code < 32; ++code) {
    SCOPED_TRACE("control code " + std::to_string(code));
    const KeyMeaning meaning = TranslateKey({static_cast<std::uint8_t>(code), 0});
    int lists = 0;
    for (int character : characters) {
      if (character != code) continue;
      ++lists;
      EXPECT_EQ(meaning, (KeyMeaning{KeyKind::Character, EditCommand::NoAction, false,
                                     static_cast<std::uint8_t>(code)}));
    }
    for (int bell : bells) {
      if (bell != code) continue;
      ++lists;
      EXPECT_EQ(meaning, (KeyMeaning{KeyKind::Bell, EditCommand::NoAction, false, 0}));
    }
    for (const auto& c : commands) {
      if (c.code != code) continue;
      ++lists;
      EXPECT_EQ(meaning, (KeyMeaning{KeyKind::Command, c.command, c.off, 0}));
    }
    EXPECT_EQ(lists, 1) << "the lists above must name every control code once";
  }
  for (int code = 32; code < 256; ++code) {
    const KeyMeaning meaning = TranslateKey({static_cast<std::uint8_t>(code), 0});
    EXPECT_EQ(meaning.kind, KeyKind::Character);
    EXPECT_EQ(meaning.character, code);
  }
  EXPECT_EQ(TranslateKey(kBreakKey),
            (KeyMeaning{KeyKind::Command, EditCommand::UserBreak, true, 0}));
  EXPECT_EQ(TranslateKey({0, scan::kDel}).command, EditCommand::DeleteUnder);
  EXPECT_FALSE(TranslateKey({0, scan::kDel}).insert_off);
  EXPECT_EQ(TranslateKey({0, scan::kCtrlEnd}).command, EditCommand::DeleteToEnd);
}

TEST(KeyTableTest, EveryExtendedKeyHasItsMeaning) {
  // The key column by PC scan code: the commands with their "off" marks, the
  // bell keys, F1 to F12, and nothing for every other extended key.
  struct {
    int scan;
    EditCommand command;
    bool off;
  } const commands[] = {
      {0, EditCommand::UserBreak, true},     {83, EditCommand::DeleteUnder, false},
      {75, EditCommand::MoveLeft, true},     {77, EditCommand::MoveRight, true},
      {71, EditCommand::MoveHome, true},     {79, EditCommand::MoveEnd, true},
      {115, EditCommand::WordLeft, true},    {116, EditCommand::WordRight, true},
      {117, EditCommand::DeleteToEnd, true}, {82, EditCommand::ToggleInsert, false},
  };
  // Up, Down, Ctrl+Home, Ctrl+PgDn, PgUp, PgDn, Ctrl+PgUp, Shift+Tab, Ctrl+2,
  // Ctrl+PrtSc; Alt+1 .. Alt+=; Shift, Ctrl, Alt + F1..F10 and F11, F12;
  // Alt + the letters; and the decoder's own request for the bell.
  const auto is_bell = [](int code) {
    for (int single : {72, 80, 119, 118, 73, 81, 132, 15, 3, 114, int{scan::kBellRequest}}) {
      if (code == single) return true;
    }
    return (code >= 120 && code <= 131) || (code >= 84 && code <= 113) ||
           (code >= 135 && code <= 140) || (code >= 16 && code <= 25) ||
           (code >= 30 && code <= 38) || (code >= 44 && code <= 50);
  };
  const auto is_function = [](int code) {
    return (code >= 59 && code <= 68) || code == 133 || code == 134;
  };
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("scan code " + std::to_string(code));
    const KeyMeaning meaning = TranslateKey({0, static_cast<std::uint8_t>(code)});
    bool command = false;
    for (const auto& c : commands) {
      if (c.scan != code) continue;
      command = true;
      EXPECT_EQ(meaning, (KeyMeaning{KeyKind::Command, c.command, c.off, 0}));
    }
    if (command) continue;
    EXPECT_EQ(meaning.kind, is_bell(code)       ? KeyKind::Bell
                            : is_function(code) ? KeyKind::FunctionKey
                                                : KeyKind::Ignored);
  }
}

}  // namespace
}  // namespace veldanor
