// Test driver: the smallest shell with job control, for the end-to-end tests
// of a real stop and `fg`. Started as the leader of the terminal's session,
// it runs the command as a job in a process group of its own in the
// foreground, standard input from KEYS when given. When the job stops it
// takes the terminal back, writes "[stopped]" and a prompt "$ " as a shell
// does, and reads a line in the terminal's own cooked mode; the job is then
// given the terminal again and continued (as `fg`), or, after the line `bg`,
// continued in the background with the terminal kept. It ends with the
// job's status (128 + n after signal n).
//
//   job_shell [--keys KEYS] COMMAND...
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

void Say(const char* text) {
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text, std::strlen(text));
}

}  // namespace

int main(int argc, char** argv) {
  const char* keys_path = nullptr;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--keys") == 0) {
    keys_path = argv[2];
    first = 3;
  }
  if (first >= argc) return 2;
  // A shell is not stopped by taking the terminal or writing to it.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    for (int s : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(s, SIG_DFL);
    if (keys_path != nullptr) {
      const int keys = open(keys_path, O_RDONLY);
      if (keys < 0) _exit(126);
      dup2(keys, STDIN_FILENO);
      close(keys);
    }
    execv(argv[first], argv + first);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) return 3;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // Stopped: the terminal is the shell's until the next line.
    tcsetpgrp(STDIN_FILENO, getpgrp());
    Say("\r\n[stopped]\r\n$ ");
    char line[16] = {};
    std::size_t length = 0;
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
      if (length + 1 < sizeof line) line[length++] = byte;
    }
    // `bg`: continued in the background, the terminal still the shell's.
    if (std::strcmp(line, "bg") != 0) tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}
