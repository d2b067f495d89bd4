// Runs the built lumetra program in a directory with its settings kept under that directory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/launcher.h"

namespace lumetra::app::testing {

struct Outcome {
  int status;
  std::string output;
};

// The program's per-user settings go to <dir>/config (XDG_CONFIG_HOME), never the user's own.
inline std::string BinaryConfigHome(const std::string& dir) {
  return dir + "/config";
}

// Runs the program with a shell redirect so stdout and stderr are both captured.
inline Outcome RunBinary(const std::string& args, const std::string& dir) {
  std::string out = dir + "/out.txt";
  std::string command = std::string("cd '") + dir + "' && XDG_CONFIG_HOME='" +
                        BinaryConfigHome(dir) + "' '" + LUMETRA_BINARY + "' " + args + " >'" + out +
                        "' 2>&1";
  int status = platform::RunProgram("sh", {"-c", command});
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return {status, text.str()};
}

struct SplitOutcome {
  int status;
  std::string out;  // stdout
  std::string err;  // stderr
};

// Like RunBinary, with stdout and stderr apart and `env` ("NAME='value' ...") set first.
inline SplitOutcome RunBinarySplit(const std::string& args, const std::string& dir,
                                   const std::string& env = {}) {
  std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  std::string command = std::string("cd '") + dir + "' && XDG_CONFIG_HOME='" +
                        BinaryConfigHome(dir) + "' " + env + " '" + LUMETRA_BINARY + "' " + args +
                        " >'" + out + "' 2>'" + err + "'";
  int status = platform::RunProgram("sh", {"-c", command});
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return {status, read(out), read(err)};
}

// Like RunBinarySplit, with stderr read through a pipe of one page: `signal` is sent once the
// program has printed `lines` JSON progress lines. A program that writes faster blocks on the
// full pipe, so the signal reaches it at most a page of progress lines (some 85 frames) after
// that line, whatever the machine's speed. Status -1: the pipe could not be made one page.
inline SplitOutcome RunBinarySignalledAfter(const std::string& args, const std::string& dir,
                                            int lines, int signal, const std::string& env = {}) {
  constexpr int kPage = 4096;
  int fds[2];
  if (pipe(fds) != 0) return {-1, {}, {}};
  if (fcntl(fds[0], F_SETPIPE_SZ, kPage) != kPage) {
    close(fds[0]);
    close(fds[1]);
    return {-1, {}, {}};
  }
  const std::string command = std::string("cd '") + dir + "' && exec env XDG_CONFIG_HOME='" +
                              BinaryConfigHome(dir) + "' " + env + " '" + LUMETRA_BINARY + "' " +
                              args + " >'" + dir + "/stdout.txt'";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string err;
  std::size_t line_start = 0;
  int seen = 0;
  bool sent = false;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      err.push_back(buffer[i]);
      if (buffer[i] != '\n') continue;
      if (err.compare(line_start, 9, "{\"frame\":") == 0) ++seen;
      line_start = err.size();
    }
    if (!sent && seen >= lines && pid > 0) {
      kill(pid, signal);
      sent = true;
    }
  }
  close(fds[0]);
  int status = -1;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream out(dir + "/stdout.txt");
  std::stringstream text;
  text << out.rdbuf();
  return {status, text.str(), err};
}

}  // namespace lumetra::app::testing
