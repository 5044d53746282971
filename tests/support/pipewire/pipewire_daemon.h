// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A private PipeWire daemon for a test (daemon.conf in a folder of its own, found through
// PIPEWIRE_RUNTIME_DIR, which the fixture sets for the test's process and the programs it
// starts), and the test producer (test_producer.cpp) publishing a camera on it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment_variable.h"

extern char** environ;

// A child process, killed and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~ChildProcess() { kill(SIGKILL); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0; }
  // Whether the child has ended; then its exit status (-1 when a signal ended it) in *status.
  bool exited(int* status) {
    if (pid_ <= 0) return true;
    int how = 0;
    if (waitpid(pid_, &how, WNOHANG) != pid_) return false;
    pid_ = -1;
    if (status) *status = WIFEXITED(how) ? WEXITSTATUS(how) : -1;
    return true;
  }
  // Sends `signal` without waiting (SIGSTOP, SIGCONT).
  void signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Sends `signal` and waits for the child to end.
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Polls `ready` every 20 ms for up to `limit`; its last answer.
template <class Ready>
bool waitUntil(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A folder under /tmp that goes with the object.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnelo-pw-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~RuntimeFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// When the fixture starts the daemon: as it is made, or later with start() (a daemon that comes
// after the program).
enum class DaemonStart { kNow, kLater };

// The daemon of one test, with its socket in a private runtime folder, run with `config`
// (daemon.conf unless a test needs more objects in the daemon).
class PipeWireDaemon {
 public:
  explicit PipeWireDaemon(const char* config = TARNELO_PIPEWIRE_TEST_CONF,
                          DaemonStart when = DaemonStart::kNow)
      : runtime_("PIPEWIRE_RUNTIME_DIR", folder_.path().c_str()),
        xdg_("XDG_RUNTIME_DIR", folder_.path().c_str()),
        remote_("PIPEWIRE_REMOTE", nullptr),
        config_(config) {
    if (when == DaemonStart::kNow) start();
  }
  // Whether the daemon listens.
  bool ready() const { return ready_; }
  const std::string& folder() const { return folder_.path(); }
  // Ends the daemon (SIGTERM), as when PipeWire stops.
  void stop() {
    resume();
    if (daemon_) daemon_->kill(SIGTERM);
    ready_ = false;
  }
  // Stops the daemon where it is (SIGSTOP): its socket still accepts connections, and nothing
  // answers on them until resume().
  void pause() {
    if (daemon_) daemon_->signal(SIGSTOP);
    paused_ = true;
  }
  void resume() {
    if (daemon_ && paused_) daemon_->signal(SIGCONT);
    paused_ = false;
  }
  ~PipeWireDaemon() { resume(); }
  // Starts the daemon (again, after stop) in the same folder; true once it listens.
  bool start() {
    // A socket the stopped daemon left would look like the new one listening.
    std::error_code ignored;
    std::filesystem::remove(folder_.path() + "/pipewire-0", ignored);
    daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire", "-c", config_});
    ready_ = daemon_->running() &&
             waitUntil([&] { return std::filesystem::exists(folder_.path() + "/pipewire-0"); });
    return ready_;
  }

 private:
  RuntimeFolder folder_;
  EnvironmentVariable runtime_;
  EnvironmentVariable xdg_;
  EnvironmentVariable remote_;
  std::string config_;
  std::unique_ptr<ChildProcess> daemon_;
  bool ready_ = false;
  bool paused_ = false;
};

// The test producer with the given arguments (--name, --format, --size, --rate, --count).
inline std::unique_ptr<ChildProcess> startProducer(std::vector<std::string> args) {
  args.insert(args.begin(), TARNELO_PIPEWIRE_TEST_PRODUCER);
  return std::make_unique<ChildProcess>(std::move(args));
}
