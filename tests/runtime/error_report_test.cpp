// The error report and the messages of the run-time frame, on fake
// consoles: byte-exact with standard output redirected, cell by cell on the
// screen model.
#include "runtime/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "console/text_screen.h"
#include "errors/message_cases.h"
#include "errors/message_table.h"
#include "runtime/fakes.h"

namespace veldanor {
namespace {

using testkit::RowText;
using testkit::StringStream;

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorLocation({0x1A2B, 0x00C4}); }
};

TEST_F(ErrorReportTest, ReportBytesWithStandardOutputRedirected) {
  const struct {
    MessageCode code;
    const char* bytes;
  } cases[] = {
      {6, "\r\nOverflow in module VELDANOR at address 1A2B:00C4\r\n"},
      {62, "\r\nInput past end of file in module VELDANOR at address 1A2B:00C4\r\n"},
      {200, "\r\nUnprintable error in module VELDANOR at address 1A2B:00C4\r\n"},
      {0x800D, "\r\n*Break* in module VELDANOR at address 1A2B:00C4\r\n"},
      // " in " only below 9400h; from 9800h on, no module and no location.
      {0x93FF, "\r\nUnprintable error in module VELDANOR at address 1A2B:00C4\r\n"},
      {0x9400, "\r\nUnprintable errormodule VELDANOR at address 1A2B:00C4\r\n"},
      {0x97FF, "\r\nUnprintable errormodule VELDANOR at address 1A2B:00C4\r\n"},
      {0x9800, "\r\nUnprintable error\r\n"},
      {kRequiresNewerSystem, "\r\nRequires DOS 2.10 or later\r\n"},
      {kInitializationError, "\r\nError during run-time initialization\r\n"},
      {kOutOfMemory, "\r\nOut of memory\r\n"},
  };
  for (const auto& c : cases) {
    StringStream output;
    Console console = testkit::RedirectedConsole(output);
    WriteErrorReport(console, c.code, CurrentErrorLocation());
    EXPECT_EQ(output.text, c.bytes);
  }
}

TEST_F(ErrorReportTest, LocationIsFourCapitalHexDigitsEach) {
  StringStream output;
  Console console = testkit::RedirectedConsole(output);
  WriteErrorReport(console, 6, {0x000F, 0xABCD});
  EXPECT_NE(output.text.find(" at address 000F:ABCD\r\n"), std::string::npos) << output.text;
}

// The report on the screen: new row, cells keep their attribute (7 from the
// clearing) although colour 9 is current, cursor at the start of the row below.
TEST_F(ErrorReportTest, ReportOnScreenKeepsCellAttributes) {
  Console console = testkit::ScreenConsole();
  ClearScreen(console);
  SetCursor(console, 13, 1);
  SetColor(console, Given(9));
  WriteErrorReport(console, 6, {0x0001, 0x0F20});
  const std::string row = "Overflow in module VELDANOR at address 0001:0F20";
  EXPECT_EQ(RowText(console, 14), row);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(console.screen.Cell(14, column).attribute, 7) << column;
  }
  EXPECT_EQ(console.screen.cursor_row, 15);
  EXPECT_EQ(console.screen.cursor_column, 1);
}

TEST_F(ErrorReportTest, ReportOnBottomRowScrollsTheTextArea) {
  Console console = testkit::ScreenConsole();
  ClearScreen(console);
  SetCursor(console, 24, 5);
  WriteErrorReport(console, 6, {});
  EXPECT_EQ(RowText(console, 23), "Overflow in module VELDANOR at address 0000:0000");
  EXPECT_EQ(console.screen.cursor_row, 24);
  EXPECT_EQ(console.screen.cursor_column, 1);
}

TEST_F(ErrorReportTest, PrintMessageMapsClassZeroAndFallsBack) {
  for (const auto& c : testkit::kMessageTextCases) {
    StringStream output;
    Console console = testkit::RedirectedConsole(output);
    PrintMessage(console, c.code);
    EXPECT_EQ(output.text, c.text) << std::hex << c.code;
  }
}

TEST_F(ErrorReportTest, PrintMessageOnScreenKeepsCellAttributes) {
  Console console = testkit::ScreenConsole();
  SetColor(console, Given(9));  // current colour: the message must not use it
  PrintMessage(console, 0x800D);
  EXPECT_EQ(testkit::RowText(console, 1), "*Break*");
  for (int column = 1; column <= 7; ++column)
    EXPECT_EQ(console.screen.Cell(1, column).attribute, 7);
  EXPECT_EQ(console.screen.cursor_column, 8);
}

// Before the console exists: straight to standard output, written out.
TEST_F(ErrorReportTest, StartUpFailureForm) {
  const struct {
    MessageCode code;
    const char* bytes;
  } cases[] = {
      {kRequiresNewerSystem, "\r\nRequires DOS 2.10 or later\r\n"},
      {kInitializationError, "\r\nError during run-time initialization\r\n"},
      {kOutOfMemory, "\r\nOut of memory\r\n"},
  };
  for (const auto& c : cases) {
    StringStream output;
    WriteStartUpFailure(output, c.code);
    EXPECT_EQ(output.text, c.bytes);
    EXPECT_EQ(output.flushed, output.text.size());
  }
}

}  // namespace
}  // namespace veldanor
