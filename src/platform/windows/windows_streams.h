// The standard streams of a Windows process when they are not the console
// (files, pipes, the NUL device), and the environment. Bytes pass exactly:
// the handles are read and written as they are, and the C runtime's streams
// are put into binary mode (its text mode turns CR LF into LF and stops at
// byte 26). Start-up makes these; the forms and reports are those of the
// POSIX program: one byte is one key, standard output gets the stream form,
// and a failed write or read ends the run with status 1 and one line on
// standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ports.h"

namespace veldanor::platform::windows {

using Handle = void*;  // a HANDLE

// The C runtime's standard input, output and error in binary mode.
void SetBinaryMode();

// The text of a system error code, as the POSIX program words the same
// errors ("Broken pipe", "No space left on device", ...), otherwise the
// system's own message.
std::string ErrorText(unsigned long error);

// The one line on standard error that says a standard stream failed:
// "veldanor: write error: " (or "read error: ") and ErrorText(error).
void ReportStreamError(std::string_view what, unsigned long error);

// An OutputStream on a standard handle (nullptr, or a handle that is not
// valid: the process has none, and every byte is taken and dropped). Bytes are gathered and written
// by Flush (and whenever 4 KB have gathered). On a console the bytes (UTF-8) are written as its
// characters. When a write fails the bytes are dropped and so is all later output, and the error is
// kept for the end of the run.
class WindowsOutputStream final : public OutputStream {
 public:
  WindowsOutputStream(Handle handle, bool console) : handle_(handle), console_(console) {}
  ~WindowsOutputStream() override;  // flushes
  WindowsOutputStream(const WindowsOutputStream&) = delete;
  WindowsOutputStream& operator=(const WindowsOutputStream&) = delete;
  void Write(std::string_view bytes) override;
  void Flush() override;
  bool failed() const override { return error_ != 0; }
  unsigned long error() const { return error_; }

 private:
  Handle handle_;
  bool console_;
  unsigned long error_ = 0;
  std::string buffer_;
};

// Redirected standard input: every byte is one key with that code (127
// included), except byte 0, which becomes 254. Read in blocks; the
// destructor moves a file's position back to just past the last byte used.
// The end of a pipe (its writer gone) is the end of input, and so is a
// handle that is not valid (a closed stream); any other failed read ends
// the input too and is kept for the end of the run.
class WindowsStreamKeySource : public KeySource {
 public:
  explicit WindowsStreamKeySource(Handle handle);
  ~WindowsStreamKeySource() override;
  WindowsStreamKeySource(const WindowsStreamKeySource&) = delete;
  WindowsStreamKeySource& operator=(const WindowsStreamKeySource&) = delete;

  bool KeyWaiting() override;
  std::optional<Key> ReadKey() override;
  // Nothing: the stream is not the keyboard, and its unread bytes are left
  // for whoever reads it next.
  void DiscardKeys() override {}

  // The error of the read that failed; 0 while none has.
  unsigned long error() const { return error_; }

 private:
  // Reads the next block (waits on a pipe). False at the end of input.
  bool Fill();

  Handle handle_;
  unsigned long type_;  // GetFileType
  unsigned char buffer_[4096] = {};
  std::size_t next_ = 0, end_ = 0;
  bool ended_ = false;
  unsigned long error_ = 0;
};

// Start-up's guard of the standard streams' end. With standard input
// redirected it holds the key source that reads it, so that the source is
// there before the console is changed and its error is read once the rest
// of the run is put back. The destructor, once everything installed after
// the guard has been put back (the console's settings among it): standard
// output written out, then a failed read of standard input and a failed
// write of standard output reported (ReportStreamError); the key source
// last.
class StandardStreamsGuard {
 public:
  StandardStreamsGuard(WindowsOutputStream& output, bool stdin_redirected, Handle input);
  ~StandardStreamsGuard();
  StandardStreamsGuard(const StandardStreamsGuard&) = delete;
  StandardStreamsGuard& operator=(const StandardStreamsGuard&) = delete;
  // The key source of redirected standard input; nullptr when the keys come
  // from the console.
  WindowsStreamKeySource* redirected_input() {
    return redirected_input_ ? &*redirected_input_ : nullptr;
  }

 private:
  WindowsOutputStream& output_;
  std::optional<WindowsStreamKeySource> redirected_input_;
};

// The process's environment as UTF-8 "NAME=value" entries, with their case
// as it is (Windows' own look-ups ignore case; the program's do not).
class EnvironmentBlock {
 public:
  EnvironmentBlock();
  // nullptr-terminated, as environ.
  const char* const* entries() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<const char*> pointers_;
};

}  // namespace veldanor::platform::windows
