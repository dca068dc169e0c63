// Process entry on Windows. The command line is not read; the environment
// is (NO87), with the case of its names kept.
#include "platform/windows/windows_streams.h"
#include "runtime/start_up.h"

int main() {
  const veldanor::platform::windows::EnvironmentBlock environment;
  return veldanor::RunProgram(environment.entries());
}
