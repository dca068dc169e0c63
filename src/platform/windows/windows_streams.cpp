/*
 * Moves bytes and text between the program and its standard streams when they may be files, pipes
 * or a console, and turns Windows error codes into messages. Output gathers in a buffer that goes
 * out at a threshold, on request or at destruction; a console gets it converted from UTF-8,
 * anything else gets the raw bytes. Redirected input is read in blocks and handed out one byte per
 * key. Errors are kept as codes, 0 for none, until the guard's destructor flushes the output and
 * reports them, so the output stream must outlive that guard. The environment is copied once into
 * UTF-8 strings with a null-terminated pointer array beside them.
 */
#include "platform/windows/windows_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace veldanor::platform::windows {
namespace {

// Tested after each append: with 4000 bytes held, a write of 200 sends all 4200 in one flush.
constexpr std::size_t kFlushThreshold = 4096;

// Writes all of bytes to a file or pipe, retrying partial writes; the error
// of the write that failed, 0 when all was written.
unsigned long WriteAllBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // The 1 MiB cap keeps the cast to DWORD lossless; 2.5 MiB takes at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      const DWORD error = GetLastError();
      // A return of 0 means success to the callers, so a failure without a code needs a nonzero
      // one.
      return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    // A write that succeeds with no progress would otherwise repeat for ever.
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// Writes UTF-8 text to a console as its characters.
unsigned long WriteToConsole(HANDLE handle, std::string_view text) {
  if (text.empty()) return 0;
  const int size = static_cast<int>(text.size());
  // The first call only measures. With an explicit length no terminator is counted, so the string
  // gets exactly the converted units.
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return 0;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
  const wchar_t* data = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, data, left, &written, nullptr) || written == 0) {
      const DWORD error = GetLastError();
      return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    // The console counts UTF-16 units here, not UTF-8 bytes, so the pointer and the remainder step
    // alike.
    data += written;
    left -= written;
  }
  return 0;
}

std::string Utf8Of(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

// In text mode the C runtime would write "\n" as "\r\n" and take byte 26 as the end of input.
void SetBinaryMode() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string ErrorText(unsigned long error) {
  // The errors a standard stream meets, in the words the POSIX program uses.
  struct Known {
    unsigned long error;
    const char* text;
  };
  static constexpr Known kKnown[] = {
      {ERROR_BROKEN_PIPE, "Broken pipe"},
      {ERROR_NO_DATA, "Broken pipe"},
      {ERROR_PIPE_NOT_CONNECTED, "Broken pipe"},
      {ERROR_DISK_FULL, "No space left on device"},
      {ERROR_HANDLE_DISK_FULL, "No space left on device"},
      {ERROR_FILE_TOO_LARGE, "File too large"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_DIRECTORY, "Is a directory"},
      {ERROR_INVALID_HANDLE, "Bad file descriptor"},
  };
  for (const Known& known : kKnown) {
    if (known.error == error) return known.text;
  }
  char* message = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address in message, hence the cast and
  // the LocalFree. IGNORE_INSERTS is needed because no insert arguments are passed.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text =
      length > 0 && message != nullptr ? std::string(message, length) : std::string();
  if (message != nullptr) LocalFree(message);
  // System messages usually end in a full stop and a line break, which would split the one-line
  // report.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(error);
  return text;
}

void ReportStreamError(std::string_view what, unsigned long error) {
  std::string line = "veldanor: ";
  line += what;
  line += " error: ";
  line += ErrorText(error);
  line += '\n';
  HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
  if (standard_error == nullptr || standard_error == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetFileType(standard_error) == FILE_TYPE_CHAR && GetConsoleMode(standard_error, &mode)) {
    WriteToConsole(standard_error, line);
  } else {
    WriteAllBytes(standard_error, line);
  }
}

// ==== Standard output ====

WindowsOutputStream::~WindowsOutputStream() {
  Flush();
}

void WindowsOutputStream::Write(std::string_view bytes) {
  if (failed()) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushThreshold) Flush();
}

void WindowsOutputStream::Flush() {
  if (!failed() && !buffer_.empty() && handle_ != nullptr) {
    error_ = console_ ? WriteToConsole(handle_, buffer_) : WriteAllBytes(handle_, buffer_);
    // A standard output that is closed takes every byte, as one that nobody
    // reads.
    if (error_ == ERROR_INVALID_HANDLE) {
      // With the error cleared and the handle null, later flushes skip the write and just empty
      // the buffer.
      error_ = 0;
      handle_ = nullptr;
    }
  }
  // Emptied after a failure too, so the same bytes are not sent twice.
  buffer_.clear();
}

// ==== Standard input ====

WindowsStreamKeySource::WindowsStreamKeySource(Handle handle)
    : handle_(handle), type_(handle != nullptr ? GetFileType(handle) : FILE_TYPE_UNKNOWN) {
  if (handle == nullptr) ended_ = true;  // no standard input: it has ended
}

WindowsStreamKeySource::~WindowsStreamKeySource() {
  // What was read ahead goes back to a file; from a pipe it is gone with the run.
  if (end_ > next_ && type_ == FILE_TYPE_DISK) {
    LARGE_INTEGER back;
    // With 100 bytes read and 30 used, the file position moves back 70, so the next reader of the
    // same open file starts at byte 30.
    back.QuadPart = -static_cast<LONGLONG>(end_ - next_);
    SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT);
  }
}

bool WindowsStreamKeySource::Fill() {
  if (ended_) return false;
  DWORD count = 0;
  if (!ReadFile(handle_, buffer_, sizeof buffer_, &count, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone has ended, and so has a stream that is
    // closed (no handle the process may use); anything else failed.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF && error != ERROR_INVALID_HANDLE) {
      error_ = error;
    }
    ended_ = true;
    return false;
  }
  if (count == 0) {
    ended_ = true;
    return false;
  }
  // Callers refill only once the buffer is used up, so no unread byte is overwritten. A failed
  // read leaves both positions equal, and the destructor then moves nothing back.
  next_ = 0;
  end_ = count;
  return true;
}

bool WindowsStreamKeySource::KeyWaiting() {
  if (next_ < end_) return true;
  if (ended_) return false;
  // Reading an empty pipe would block until its writer sends something, so the pipe is asked
  // first.
  if (type_ == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
      return false;
    }
  }
  // A file or a device other than the console: a read does not wait.
  return Fill();
}

std::optional<Key> WindowsStreamKeySource::ReadKey() {
  if (next_ == end_ && !Fill()) return std::nullopt;
  const std::uint8_t byte = buffer_[next_++];
  // Character 0 marks an extended key, so a zero byte is given as 254 instead.
  return Key{byte == 0 ? std::uint8_t{254} : byte, 0};
}

// ==== The streams' end ====

StandardStreamsGuard::StandardStreamsGuard(WindowsOutputStream& output, bool stdin_redirected,
                                           Handle input)
    : output_(output) {
  if (stdin_redirected) redirected_input_.emplace(input);
}

StandardStreamsGuard::~StandardStreamsGuard() {
  // Flushed before the check below, since this last write may be the one that fails.
  output_.Flush();
  if (redirected_input_ && redirected_input_->error() != 0) {
    ReportStreamError("read", redirected_input_->error());
  }
  if (output_.failed()) ReportStreamError("write", output_.error());
}

// ==== The environment ====

EnvironmentBlock::EnvironmentBlock() {
  wchar_t* block = GetEnvironmentStringsW();
  if (block != nullptr) {
    // The block is a run of null-terminated strings closed by an empty one: for "A=1" the length
    // is 3 and the step 4.
    for (const wchar_t* entry = block; *entry != L'\0';) {
      const int length = static_cast<int>(wcslen(entry));
      entries_.push_back(Utf8Of(entry, length));
      entry += length + 1;
    }
    FreeEnvironmentStringsW(block);
  }
  // Pointers are taken only once all entries are in place, because a growing vector moves its
  // strings and would leave earlier pointers dangling.
  pointers_.reserve(entries_.size() + 1);
  for (const std::string& entry : entries_) pointers_.push_back(entry.c_str());
  pointers_.push_back(nullptr);
}

}  // namespace veldanor::platform::windows
