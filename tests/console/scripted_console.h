// A fixture for the tests of line input: a console on an 80 x 25 model,
// cleared, whose keys come from a script and whose standard output is kept
// in a string.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/fakes.h"
#include "console/scripted_keys.h"
#include "console/text_screen.h"

namespace veldanor::testkit {

class ScriptedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTerminalSize(console, 80, 25);
    console.display = &display;
    console.keys = &keys;
    console.output = &output;
    ClearScreen(console);
  }
  std::string Row(int row) const { return RowText(console.screen, row); }

  Console console;
  CountingDisplay display;
  StringStream output;
  ScriptedKeys keys;
};

}  // namespace veldanor::testkit
