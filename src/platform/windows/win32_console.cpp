#include "platform/windows/win32_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/windows/console_keys.h"

namespace veldanor::platform::windows {

// The bits the key translation reads have the console API's values.
static_assert(control::kRightAlt == RIGHT_ALT_PRESSED && control::kLeftAlt == LEFT_ALT_PRESSED);
static_assert(control::kRightCtrl == RIGHT_CTRL_PRESSED && control::kLeftCtrl == LEFT_CTRL_PRESSED);
static_assert(control::kShift == SHIFT_PRESSED && control::kNumLock == NUMLOCK_ON);
static_assert(control::kScrollLock == SCROLLLOCK_ON && control::kCapsLock == CAPSLOCK_ON);
static_assert(control::kEnhanced == ENHANCED_KEY);
static_assert(virtual_key::kCancel == VK_CANCEL && virtual_key::kShift == VK_SHIFT);
static_assert(virtual_key::kControl == VK_CONTROL && virtual_key::kMenu == VK_MENU);
static_assert(virtual_key::kPause == VK_PAUSE && virtual_key::kCapital == VK_CAPITAL);
static_assert(virtual_key::kLeftWin == VK_LWIN && virtual_key::kRightWin == VK_RWIN);
static_assert(virtual_key::kApps == VK_APPS && virtual_key::kNumLock == VK_NUMLOCK);
static_assert(virtual_key::kScroll == VK_SCROLL && virtual_key::kLeftShift == VK_LSHIFT);
static_assert(virtual_key::kRightMenu == VK_RMENU);

namespace {

// Held by every call that changes the console and by the put-back of a
// control event, which runs on a thread of its own.
std::mutex console_lock;

// What ConsoleSettingsGuard saved, for its destructor and for a control
// event's put-back. Written before the handler can read it (the guard comes
// after the handler, and the record is filled under the lock).
struct SavedSettings {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  bool input_mode_saved = false;
  bool output_mode_saved = false;
  UINT input_code_page = 0;
  UINT output_code_page = 0;
  CONSOLE_CURSOR_INFO cursor{};
  bool cursor_saved = false;
  WORD attributes = 0;
  bool attributes_saved = false;
  bool active = false;  // saved and not yet put back
};
SavedSettings saved;

// Puts back what `saved` holds; the lock must be held.
void PutBackLocked() {
  if (!saved.active) return;
  if (saved.input_mode_saved) SetConsoleMode(saved.input, saved.input_mode);
  if (saved.output_mode_saved) SetConsoleMode(saved.output, saved.output_mode);
  if (saved.input_code_page != 0) SetConsoleCP(saved.input_code_page);
  if (saved.output_code_page != 0) SetConsoleOutputCP(saved.output_code_page);
  if (saved.cursor_saved) SetConsoleCursorInfo(saved.output, &saved.cursor);
  if (saved.attributes_saved) SetConsoleTextAttribute(saved.output, saved.attributes);
  saved.active = false;
}

// The control events' record: whether a break goes to the keys, the break
// left for the key source, and the event that wakes its wait.
std::atomic<bool> breaks_to_keys{false};
std::atomic<bool> break_pending{false};
HANDLE wake_event = nullptr;

[[noreturn]] void PutBackAndEnd(int status) {
  // The lock is kept to the end, so that nothing is drawn after the put-back.
  console_lock.lock();
  PutBackLocked();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (breaks_to_keys.load()) {
        break_pending.store(true);
        if (wake_event != nullptr) SetEvent(wake_event);
        return TRUE;
      }
      PutBackAndEnd(kExitBreakEvent);
    case CTRL_CLOSE_EVENT: PutBackAndEnd(kExitConsoleClosed);
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: PutBackAndEnd(kExitLogoffOrShutdown);
    default: return FALSE;
  }
}

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record) {
  ConsoleKeyEvent event;
  event.key_down = record.bKeyDown != FALSE;
  event.repeat_count = record.wRepeatCount;
  event.virtual_key = record.wVirtualKeyCode;
  event.scan = record.wVirtualScanCode;
  event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
  event.control_state = record.dwControlKeyState;
  return event;
}

}  // namespace

// ==== Handles ====

Handle StandardHandle(int stream) {
  const DWORD which = stream == 0   ? STD_INPUT_HANDLE
                      : stream == 1 ? STD_OUTPUT_HANDLE
                                    : STD_ERROR_HANDLE;
  HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool IsConsole(Handle handle) {
  DWORD mode = 0;
  return handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != FALSE;
}

Handle OpenConsoleOutput() {
  HANDLE handle =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!IsConsole(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

void CloseConsoleHandle(Handle handle) {
  if (handle != nullptr) CloseHandle(handle);
}

std::optional<ConsoleGeometry> GeometryOf(Handle output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output == nullptr || !GetConsoleScreenBufferInfo(output, &info)) return std::nullopt;
  ConsoleGeometry geometry;
  geometry.buffer_width = info.dwSize.X;
  geometry.buffer_height = info.dwSize.Y;
  geometry.window_left = info.srWindow.Left;
  geometry.window_top = info.srWindow.Top;
  geometry.window_width = info.srWindow.Right - info.srWindow.Left + 1;
  geometry.window_height = info.srWindow.Bottom - info.srWindow.Top + 1;
  geometry.cursor_x = info.dwCursorPosition.X;
  geometry.cursor_y = info.dwCursorPosition.Y;
  return geometry;
}

// ==== The display's port ====

std::optional<ConsoleGeometry> Win32ConsoleOutput::Geometry() {
  return GeometryOf(output_);
}

bool Win32ConsoleOutput::WriteCells(int x, int y, int width, int height,
                                    const std::vector<ConsoleCell>& cells) {
  if (width < 1 || height < 1) return true;
  // A few rows at a time: the console takes at most about 64 KB in one call.
  constexpr int kMostCells = 8000;
  const int rows_at_once = std::max(1, kMostCells / width);
  std::vector<CHAR_INFO> chunk;
  const std::lock_guard<std::mutex> hold(console_lock);
  for (int first = 0; first < height; first += rows_at_once) {
    const int rows = std::min(rows_at_once, height - first);
    chunk.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const ConsoleCell& cell =
          cells[static_cast<std::size_t>(first) * static_cast<std::size_t>(width) + i];
      chunk[i].Char.UnicodeChar = static_cast<WCHAR>(cell.character);
      chunk[i].Attributes = cell.attributes;
    }
    SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y + first),
                      static_cast<SHORT>(x + width - 1), static_cast<SHORT>(y + first + rows - 1)};
    if (!WriteConsoleOutputW(output_, chunk.data(),
                             COORD{static_cast<SHORT>(width), static_cast<SHORT>(rows)},
                             COORD{0, 0}, &region)) {
      return false;
    }
  }
  return true;
}

bool Win32ConsoleOutput::SetCursorPosition(int x, int y) {
  const std::lock_guard<std::mutex> hold(console_lock);
  return SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}) !=
         FALSE;
}

std::optional<ConsoleCursor> Win32ConsoleOutput::Cursor() {
  CONSOLE_CURSOR_INFO info;
  if (!GetConsoleCursorInfo(output_, &info)) return std::nullopt;
  return ConsoleCursor{static_cast<int>(info.dwSize), info.bVisible != FALSE};
}

bool Win32ConsoleOutput::SetCursor(ConsoleCursor cursor) {
  const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(std::clamp(cursor.size, 1, 100)),
                                 cursor.visible ? TRUE : FALSE};
  const std::lock_guard<std::mutex> hold(console_lock);
  return SetConsoleCursorInfo(output_, &info) != FALSE;
}

void Win32ConsoleOutput::Bell() {
  // The console's own bell: BEL through processed output, which moves nothing.
  DWORD written = 0;
  const std::lock_guard<std::mutex> hold(console_lock);
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

// ==== The key source's port ====

std::optional<ConsoleInputEvent> Win32ConsoleInput::Peek() {
  INPUT_RECORD record;
  DWORD count = 0;
  if (!PeekConsoleInputW(input_, &record, 1, &count)) {
    failed_ = true;
    return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  ConsoleInputEvent event;
  if (record.EventType == KEY_EVENT) {
    event.kind = ConsoleInputEvent::Kind::Key;
    event.key = KeyEventOf(record.Event.KeyEvent);
  } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    event.kind = ConsoleInputEvent::Kind::BufferSize;
  }
  return event;
}

void Win32ConsoleInput::Drop() {
  INPUT_RECORD record;
  DWORD count = 0;
  if (!ReadConsoleInputW(input_, &record, 1, &count)) failed_ = true;
}

void Win32ConsoleInput::DropAll() {
  if (!FlushConsoleInputBuffer(input_)) failed_ = true;
}

ConsoleInputPort::Wake Win32ConsoleInput::Wait() {
  HANDLE handles[2] = {input_, wake_event};
  const DWORD count = wake_event != nullptr ? 2 : 1;
  // The wait also ends now and then to look at the buffer again: a console
  // host that misses signalling input which came just before the wait
  // (Wine's can) then holds up a key for a moment, not for ever.
  constexpr DWORD kLookAgainMs = 100;
  switch (WaitForMultipleObjects(count, handles, FALSE, kLookAgainMs)) {
    case WAIT_OBJECT_0:
    case WAIT_TIMEOUT: return Wake::Input;
    case WAIT_OBJECT_0 + 1: return Wake::Control;
    default: failed_ = true; return Wake::Failed;
  }
}

bool Win32ConsoleInput::TakeBreak() {
  return break_pending.exchange(false);
}

bool Win32ConsoleInput::BreakWaiting() {
  return break_pending.load();
}

// ==== The settings ====

ConsoleSettingsGuard::ConsoleSettingsGuard(Handle input, Handle output) {
  const std::lock_guard<std::mutex> hold(console_lock);
  saved = SavedSettings{};
  saved.input = input;
  saved.output = output;
  if (input == nullptr && output == nullptr) return;
  if (input != nullptr && GetConsoleMode(input, &saved.input_mode)) {
    saved.input_mode_saved = true;
    // Without ENABLE_EXTENDED_FLAGS the quick-edit and insert settings stay.
    SetConsoleMode(input, ENABLE_WINDOW_INPUT);
  }
  if (output != nullptr) {
    if (GetConsoleMode(output, &saved.output_mode)) {
      saved.output_mode_saved = true;
      SetConsoleMode(output, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    }
    saved.cursor_saved = GetConsoleCursorInfo(output, &saved.cursor) != FALSE;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output, &info)) {
      saved.attributes = info.wAttributes;
      saved.attributes_saved = true;
    }
  }
  saved.input_code_page = GetConsoleCP();
  saved.output_code_page = GetConsoleOutputCP();
  constexpr UINT kCodePage437 = 437;
  if (saved.input_code_page != kCodePage437) SetConsoleCP(kCodePage437);
  if (saved.output_code_page != kCodePage437) SetConsoleOutputCP(kCodePage437);
  saved.active = true;
}

ConsoleSettingsGuard::~ConsoleSettingsGuard() {
  const std::lock_guard<std::mutex> hold(console_lock);
  PutBackLocked();
}

// ==== Control events ====

ConsoleEventsGuard::ConsoleEventsGuard(bool keys_from_console) {
  if (wake_event == nullptr) wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  break_pending.store(false);
  breaks_to_keys.store(keys_from_console);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

ConsoleEventsGuard::~ConsoleEventsGuard() {
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
  breaks_to_keys.store(false);
}

}  // namespace veldanor::platform::windows
