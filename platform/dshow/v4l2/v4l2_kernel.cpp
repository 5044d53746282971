// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The real V4l2Kernel: the system calls themselves.
#include "platform/dshow/v4l2/v4l2_kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Forwards the V4L2 source's calls to the operating system and hands errno back as a negative
// result, so a later call cannot overwrite the reason before the caller looks. The class keeps no
// state, which lets one shared object serve several threads. Its wake-up calls work on an eventfd:
// openWakeup makes it, wake makes it readable and so ends a poll on it, and clearWakeup resets it.
class SystemKernel final : public V4l2Kernel {
 public:
  std::vector<std::string> listDevices() override {
    std::vector<std::string> names;
    DIR* dir = ::opendir("/dev");
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir))
      names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
  }

  int open(const std::string& path, int flags) override {
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
  }

  // Not repeated on EINTR, unlike open: Linux has already freed the number by then, and a second
  // close could hit a descriptor another thread has just opened.
  int close(int fd) override { return ::close(fd) < 0 ? -errno : 0; }

  int ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    do {
      r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
  }

  void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset, int* error) override {
    void* p = ::mmap(nullptr, length, prot, flags, fd, offset);
    if (p == MAP_FAILED) {
      if (error) *error = -errno;
      return nullptr;
    }
    return p;
  }

  int munmap(void* address, std::size_t length) override {
    return ::munmap(address, length) < 0 ? -errno : 0;
  }

  int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    // A signal comes back as -EINTR; repeating the call here would start the full time-out again.
    int r = ::poll(fds, count, timeoutMs);
    return r < 0 ? -errno : r;
  }

  int openWakeup() override {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? -errno : fd;
  }

  int wake(int fd) override {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already far from zero: the descriptor is readable anyway.
    if (::write(fd, &one, sizeof(one)) < 0 && errno != EAGAIN) return -errno;
    return 0;
  }

  int clearWakeup(int fd) override {
    std::uint64_t value;
    // One read takes the whole count back to zero: after three wakes it reads 3. EAGAIN means no
    // wake was pending.
    if (::read(fd, &value, sizeof(value)) < 0 && errno != EAGAIN) return -errno;
    return 0;
  }
};

}  // namespace

std::shared_ptr<V4l2Kernel> systemV4l2Kernel() {
  static const std::shared_ptr<V4l2Kernel> kernel = std::make_shared<SystemKernel>();
  return kernel;
}

V4l2Fd& V4l2Fd::operator=(V4l2Fd&& o) noexcept {
  if (this != &o) {
    // The old descriptor has to be closed before kernel_ is replaced, since it belongs to the old
    // kernel.
    reset();
    kernel_ = std::move(o.kernel_);
    fd_ = o.release();
  }
  return *this;
}

void V4l2Fd::reset() {
  if (fd_ >= 0 && kernel_) kernel_->close(fd_);
  fd_ = -1;
}
