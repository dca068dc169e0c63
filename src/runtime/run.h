// The run of the program on any platform, written once: the number
// environment, the platform's guards, the console on the platform's
// devices, the conversion dialogue, and its end (the orderly end, the report
// of a run-time error or the break with the exit prompt, or "Out of
// memory"). A platform supplies its standard output, its guards and its
// devices through PlatformRun and nothing else; its process entry makes one
// and calls Run.
//
// The guards put their layers back in reverse order on every end that is
// not a fatal signal: the run returns through them. Standard output is
// written out before any guard puts its layer back, so that a failed write
// is an error and not a signal whatever the amount of output. Memory that
// runs out, at start-up or in the dialogue, ends the run with the start-up
// failure "Out of memory" and status 1 once the display is put back.
#pragma once

#include <memory>

#include "console/console.h"
#include "console/ports.h"
#include "runtime/environment.h"

namespace veldanor {

// One run's platform side. Its destructor puts back the platform's guards.
class PlatformGuards {
 public:
  PlatformGuards() = default;
  virtual ~PlatformGuards() = default;
  PlatformGuards(const PlatformGuards&) = delete;
  PlatformGuards& operator=(const PlatformGuards&) = delete;

  // The console's display state (its size, the cursor's place) and the
  // display device, kept for UseDisplay. Before the console's grid is
  // reserved. May throw std::bad_alloc (a start-up failure).
  virtual void OpenDisplay(Console& console) = 0;
  // The key source, set as console.keys. Made last, once everything else has
  // its memory. May throw std::bad_alloc (a start-up failure).
  virtual void MakeKeys(Console& console) = 0;
  // Hands the display to the console for the dialogue; PutBackDisplay puts
  // the platform's screen back once the console has drawn on it.
  // memory_failed is set when memory ran out in the dialogue (the put-back
  // then takes the screen as it stands) and is set by the put-back when
  // memory runs out there.
  virtual void UseDisplay(Console& console, bool& memory_failed) = 0;
  virtual void PutBackDisplay() = 0;
};

// What a platform gives the run.
class Platform {
 public:
  Platform() = default;
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Standard output, there before any guard: the NO87 echo, the dialogue's
  // redirected output and the start-up failure form go to it.
  virtual OutputStream& StandardOutput() = 0;
  // Installs the platform's guards, in their order (the NO87 echo among
  // them, where the platform can write it safely), with the number
  // environment already set up.
  virtual std::unique_ptr<PlatformGuards> InstallGuards(const StartUpEnvironment& environment) = 0;
};

// Runs the whole program and returns its exit status (0 orderly end, 1 error
// report, break or start-up failure).
int Run(Platform& platform, const StartUpEnvironment& environment);

}  // namespace veldanor
