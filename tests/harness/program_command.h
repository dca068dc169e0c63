// The command line that starts a program of this build: the program itself,
// or, in a cross build whose tests run under an emulator, the emulator's
// words and then the program. Built before fork, so that the child only
// calls execve.
#pragma once

#include <string>
#include <vector>

// The emulator's words as string literals separated by commas; empty in a
// native build.
#ifndef VELDANOR_EMULATOR
#define VELDANOR_EMULATOR
#endif

namespace veldanor::testkit {

// Whether the programs that the tests start run under an emulator.
inline bool RunsUnderEmulator() {
  return !std::vector<std::string>{VELDANOR_EMULATOR}.empty();
}

// The words of the command line, with `args` after the program.
inline std::vector<std::string> ProgramCommand(const std::string& path,
                                               const std::vector<std::string>& args = {}) {
  std::vector<std::string> words{VELDANOR_EMULATOR};
  words.push_back(path);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// An argv for execve that points into `words`, ended by a null pointer; the
// first is the file to execute.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace veldanor::testkit
