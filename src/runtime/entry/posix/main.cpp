// Process entry. The command line is not read; the environment is (NO87 and
// TERM).
#include <unistd.h>

#include "runtime/start_up.h"

int main() {
  return veldanor::RunProgram(environ);
}
