// The Windows side of the console test under Wine: starts a program in this
// process's console (the child shares it) and, until the program has ended,
// reads the console back whenever it changes: every cell of the window
// (character and attribute), the cursor's place in the window, its size and
// whether it is shown. Each change is appended to a log file as one record,
// written in one piece:
//
//   screen WIDTH HEIGHT ROW COLUMN VISIBLE SIZE     (ROW, COLUMN from 1)
//   HEIGHT lines of WIDTH cells, each 8 hex digits: character, attribute
//   end
//
// and when the program has ended, after a last record:
//
//   exit STATUS
//
//   console_reader LOG PROGRAM [ARGUMENT...]
// The test (tests/e2e/windows) reads the log as it grows.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Snapshot {
  int width = 0;
  int height = 0;
  int row = 0;
  int column = 0;
  bool visible = false;
  int size = 0;
  std::vector<CHAR_INFO> cells;

  bool operator==(const Snapshot& other) const {
    if (width != other.width || height != other.height || row != other.row ||
        column != other.column || visible != other.visible || size != other.size ||
        cells.size() != other.cells.size()) {
      return false;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].Char.UnicodeChar != other.cells[i].Char.UnicodeChar ||
          cells[i].Attributes != other.cells[i].Attributes) {
        return false;
      }
    }
    return true;
  }
};

bool Take(HANDLE console, Snapshot& snapshot) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  CONSOLE_CURSOR_INFO cursor;
  if (!GetConsoleScreenBufferInfo(console, &info) || !GetConsoleCursorInfo(console, &cursor)) {
    return false;
  }
  snapshot.width = info.srWindow.Right - info.srWindow.Left + 1;
  snapshot.height = info.srWindow.Bottom - info.srWindow.Top + 1;
  snapshot.row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
  snapshot.column = info.dwCursorPosition.X - info.srWindow.Left + 1;
  snapshot.visible = cursor.bVisible != FALSE;
  snapshot.size = static_cast<int>(cursor.dwSize);
  snapshot.cells.assign(
      static_cast<std::size_t>(snapshot.width) * static_cast<std::size_t>(snapshot.height),
      CHAR_INFO{});
  SMALL_RECT region = info.srWindow;
  return ReadConsoleOutputW(
             console, snapshot.cells.data(),
             COORD{static_cast<SHORT>(snapshot.width), static_cast<SHORT>(snapshot.height)},
             COORD{0, 0}, &region) != FALSE;
}

void Append(HANDLE log, const std::string& text) {
  DWORD written = 0;
  WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Record(const Snapshot& snapshot) {
  char line[128];
  std::snprintf(line, sizeof line, "screen %d %d %d %d %d %d\n", snapshot.width, snapshot.height,
                snapshot.row, snapshot.column, snapshot.visible ? 1 : 0, snapshot.size);
  std::string record = line;
  for (int row = 0; row < snapshot.height; ++row) {
    for (int column = 0; column < snapshot.width; ++column) {
      const CHAR_INFO& cell =
          snapshot.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(snapshot.width) +
                         static_cast<std::size_t>(column)];
      char hex[16];
      std::snprintf(hex, sizeof hex, "%04x%04x", static_cast<unsigned>(cell.Char.UnicodeChar),
                    static_cast<unsigned>(cell.Attributes));
      record += hex;
    }
    record += '\n';
  }
  record += "end\n";
  return record;
}

// Ctrl+C and Ctrl+Break in the console reach every process in it: the
// program acts on them, the reader goes on reading.
BOOL WINAPI KeepReading(DWORD) {
  return TRUE;
}

// The command line of the program: the words after the log's, as they were.
std::wstring ProgramCommandLine() {
  const wchar_t* line = GetCommandLineW();
  // Skip two words (this program and the log), honouring quotes.
  for (int word = 0; word < 2; ++word) {
    while (*line == L' ' || *line == L'\t') ++line;
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: console_reader LOG PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  HANDLE log = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE || console == INVALID_HANDLE_VALUE) return 2;
  SetConsoleCtrlHandler(KeepReading, TRUE);

  std::wstring command = ProgramCommandLine();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "console_reader: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  CloseHandle(process.hThread);

  Snapshot last;
  bool any = false;
  for (;;) {
    const bool ended = WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0;
    Snapshot now;
    if (Take(console, now) && (!any || !(now == last))) {
      Append(log, Record(now));
      last = std::move(now);
      any = true;
    }
    if (ended) break;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  Append(log, "exit " + std::to_string(status) + "\n");
  CloseHandle(log);
  return static_cast<int>(status);
}
