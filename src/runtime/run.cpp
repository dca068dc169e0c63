#include "runtime/run.h"

#include <new>
#include <optional>

#include "console/number_environment.h"
#include "console/text_screen.h"
#include "conversion/dialogue.h"
#include "errors/message_table.h"
#include "runtime/error_report.h"
#include "runtime/termination.h"

namespace veldanor {
namespace {

// The console wired to the platform's devices. Its grid is reserved here,
// so that a lack of memory is a start-up failure and not an exception in the
// middle of the dialogue. Empty when memory ran out.
std::unique_ptr<Console> MakeConsole(const StartUpEnvironment& environment, OutputStream& output,
                                     PlatformGuards& guards) {
  try {
    auto console = std::make_unique<Console>();
    console->output = &output;
    console->arithmetic =
        environment.no87 ? DecimalArithmetic::kSoftware : DecimalArithmetic::kHardware;
    guards.OpenDisplay(*console);
    ReserveGrid(*console);
    guards.MakeKeys(*console);
    return console;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The display in the console's hands for the life of the object.
class DisplayInUse {
 public:
  DisplayInUse(PlatformGuards& guards, Console& console, bool& memory_failed) : guards_(guards) {
    guards_.UseDisplay(console, memory_failed);
  }
  ~DisplayInUse() { guards_.PutBackDisplay(); }
  DisplayInUse(const DisplayInUse&) = delete;
  DisplayInUse& operator=(const DisplayInUse&) = delete;

 private:
  PlatformGuards& guards_;
};

// The dialogue and its end on the display; empty when memory ran out (the
// display has been put back by then).
std::optional<int> RunDialogue(PlatformGuards& guards, Console& console) {
  bool memory_failed = false;
  int status = kExitFailed;
  {
    const DisplayInUse display(guards, console, memory_failed);
    try {
      try {
        ConversionDialogue(console);
        status = EndProgram(console);
      } catch (const RunTimeError& error) {
        status = EndAfterError(console, error);
      }
    } catch (const std::bad_alloc&) {
      memory_failed = true;
    }
  }
  if (memory_failed) return std::nullopt;
  return status;
}

// The whole run inside the guards; the status of every end but a lack of
// memory outside the guards' own set-up.
int RunInGuards(Platform& platform, const StartUpEnvironment& environment) {
  OutputStream& output = platform.StandardOutput();
  const NumberEnvironmentGuard number_environment;
  const std::unique_ptr<PlatformGuards> guards = platform.InstallGuards(environment);
  const std::unique_ptr<Console> console = MakeConsole(environment, output, *guards);
  const std::optional<int> status =
      console != nullptr ? RunDialogue(*guards, *console) : std::nullopt;
  if (!status) {
    WriteStartUpFailure(output, kOutOfMemory);
    return kExitFailed;
  }
  // Standard output written out while a failed write is still an error and
  // not a signal; the guards put their layers back as this returns.
  output.Flush();
  return output.failed() ? kExitFailed : *status;
}

}  // namespace

int Run(Platform& platform, const StartUpEnvironment& environment) {
  try {
    return RunInGuards(platform, environment);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no guard ends the run itself (the NO87 echo, the
    // guards' own set-up): every guard has put its layer back by now.
    WriteStartUpFailure(platform.StandardOutput(), kOutOfMemory);
    return kExitFailed;
  } catch (...) {
    // Nothing should get here; if something does, the guards have put
    // their layers back by now, and the run has failed.
    return kExitFailed;
  }
}

}  // namespace veldanor
