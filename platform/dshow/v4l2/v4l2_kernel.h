// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2Kernel: the system calls of the V4L2 device source, behind one interface tests replace.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The calls the V4L2 source makes to the kernel, with the meaning of the system calls of the
// same names. Failures are returned, not left in errno: a negative errno value.
//
// Threads: every member may be called from any thread at the same time, as the system calls
// can (the streaming thread waits in poll while the user-interface thread sets controls).
class V4l2Kernel {
 public:
  virtual ~V4l2Kernel() = default;

  // The names of the entries of /dev ("video0", "null", ...), in no particular order.
  virtual std::vector<std::string> listDevices() = 0;

  // A file descriptor, or -errno.
  virtual int open(const std::string& path, int flags) = 0;
  virtual int close(int fd) = 0;
  // 0 (or the ioctl's own non-negative result), or -errno. EINTR is retried.
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  // The mapping, or null with -errno in *error.
  virtual void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset, int* error) = 0;
  virtual int munmap(void* address, std::size_t length) = 0;
  // The number of descriptors with events, 0 on time-out, or -errno.
  virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;

  // A wake-up descriptor for poll (an eventfd): readable from wake() until clearWakeup().
  virtual int openWakeup() = 0;
  virtual int wake(int fd) = 0;
  virtual int clearWakeup(int fd) = 0;
};

// The real kernel. One object shared by every V4L2 device of the process.
std::shared_ptr<V4l2Kernel> systemV4l2Kernel();

// A descriptor of a V4l2Kernel, closed when the object goes. Move-only.
class V4l2Fd {
 public:
  V4l2Fd() = default;
  V4l2Fd(std::shared_ptr<V4l2Kernel> kernel, int fd) : kernel_(std::move(kernel)), fd_(fd) {}
  V4l2Fd(V4l2Fd&& o) noexcept : kernel_(std::move(o.kernel_)), fd_(o.release()) {}
  V4l2Fd& operator=(V4l2Fd&& o) noexcept;
  ~V4l2Fd() { reset(); }
  V4l2Fd(const V4l2Fd&) = delete;
  V4l2Fd& operator=(const V4l2Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  std::shared_ptr<V4l2Kernel> kernel_;
  int fd_ = -1;
};
