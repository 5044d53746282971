// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FakeV4l2Kernel: a V4l2Kernel that models V4L2 capture devices in memory, for tests.
#pragma once

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dshow/v4l2/v4l2_kernel.h"

struct FakeV4l2Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Listed one by one; ignored when `intervalRange` is set.
  std::vector<v4l2_fract> intervals = {{1, 30}, {1, 15}};
  std::optional<v4l2_frmival_stepwise> intervalRange;
};

struct FakeV4l2Format {
  std::uint32_t pixelFormat = 0;
  std::vector<FakeV4l2Size> sizes;  // discrete sizes
  // A stepwise range instead of `sizes` (continuous when `continuous`).
  std::optional<v4l2_frmsize_stepwise> sizeRange;
  bool continuous = false;
  // VIDIOC_ENUM_FRAMESIZES answers EINVAL: only VIDIOC_TRY_FMT tells the sizes, which are
  // then `sizes`.
  bool noSizeEnumeration = false;
  // Bytes of padding after each row (bytesperline beyond the pixels).
  std::uint32_t rowPadding = 0;
};

struct FakeV4l2Control {
  v4l2_queryctrl query{};
  std::int32_t value = 0;
  std::vector<std::pair<std::uint32_t, std::string>> menu;  // index, name
  // An automatic mode: while it is non-zero, the control `manual` is flagged inactive.
  std::uint32_t manual = 0;
};

FakeV4l2Control fakeInteger(std::uint32_t id, const std::string& name, std::int32_t min,
                            std::int32_t max, std::int32_t step, std::int32_t def);
FakeV4l2Control fakeBoolean(std::uint32_t id, const std::string& name, std::int32_t def,
                            std::uint32_t manual = 0);
FakeV4l2Control fakeMenu(std::uint32_t id, const std::string& name,
                         std::vector<std::pair<std::uint32_t, std::string>> items,
                         std::int32_t def);
FakeV4l2Control fakeButton(std::uint32_t id, const std::string& name);
FakeV4l2Control fakeClass(std::uint32_t id, const std::string& name);

// A format with discrete sizes, each with the default intervals.
FakeV4l2Format fakeFormat(std::uint32_t pixelFormat,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes);

// `n` bytes counting up from `first`, wrapping at 256.
std::vector<std::uint8_t> countingBytes(std::size_t n, std::uint8_t first = 0);

struct FakeV4l2Frame {
  FakeV4l2Frame() = default;
  explicit FakeV4l2Frame(std::vector<std::uint8_t> content) : bytes(std::move(content)) {}

  std::vector<std::uint8_t> bytes;
  std::uint32_t flags = 0;  // e.g. V4L2_BUF_FLAG_ERROR, V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
  // The buffer's timestamp as DQBUF gives it.
  timeval timestamp{};
  // bytesused when it is not bytes.size().
  std::optional<std::uint32_t> bytesUsed;
};

// How a device is made; change it only before the device is first opened.
struct FakeV4l2DeviceConfig {
  std::string card = "Fake Camera";
  std::string busInfo = "fake:0";
  std::uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // open() fails with this errno (EACCES for a node the user may not open).
  int openError = 0;
  // Another program streams: VIDIOC_S_FMT and VIDIOC_REQBUFS fail with EBUSY.
  bool busy = false;
  // The driver has no V4L2_CTRL_FLAG_NEXT_CTRL.
  bool noNextControl = false;
  // VIDIOC_S_FMT changes the size to the first one whatever was asked.
  bool ignoresSize = false;
  std::vector<FakeV4l2Format> formats;
  std::vector<FakeV4l2Control> controls;
};

// A small webcam: YUYV at 64x48 and 32x24, MJPG at 64x48; brightness, contrast, and gain with
// automatic gain (on).
FakeV4l2DeviceConfig fakeWebcam(const std::string& card = "Fake Camera");

// What a device went through, for tests to check.
struct FakeV4l2DeviceState {
  v4l2_pix_format format{};
  v4l2_fract interval{0, 0};
  bool streaming = false;
  std::uint32_t buffers = 0;           // allocated by REQBUFS
  std::uint32_t requestedBuffers = 0;  // the count the last REQBUFS asked for
  int streamOns = 0;
  std::uint32_t sequence = 0;                                         // frames delivered
  std::vector<std::pair<std::uint32_t, std::int32_t>> controlWrites;  // S_CTRL, in order
};

// Threads: every member may be called from any thread; one mutex guards the model, and poll
// waits on a condition variable that queueFrame, unplug, wake, ioctl and updateControl signal.
class FakeV4l2Kernel final : public V4l2Kernel {
 public:
  FakeV4l2Kernel();
  ~FakeV4l2Kernel() override;

  // Adds /dev/<name> ("video0") as a V4L2 device.
  void addDevice(const std::string& name, FakeV4l2DeviceConfig config);
  // Adds a /dev entry that is no V4L2 device ("null", "vcs1").
  void addOtherEntry(const std::string& name);

  // The next DQBUF of the device hands out this frame (frames go out in order).
  void queueFrame(const std::string& name, FakeV4l2Frame frame);
  // When nothing is queued, frames come from `source` (called with the mutex held), at most
  // one every `periodMs` milliseconds.
  void setFrameSource(const std::string& name,
                      std::function<FakeV4l2Frame(const v4l2_pix_format&, std::uint32_t)> source,
                      int periodMs = 2);
  // The device goes away: every call on it fails with ENODEV, poll reports POLLERR | POLLHUP.
  void unplug(const std::string& name);
  // From now on VIDIOC_DQBUF fails with `error` (an errno, EIO for a failed transfer) whenever
  // a frame is ready; 0 ends the fault.
  void failDequeue(const std::string& name, int error);
  // From now on VIDIOC_STREAMON fails with `error` (ENOSPC: too little USB bandwidth free);
  // 0 ends the fault.
  void failStreamOn(const std::string& name, int error);

  // The driver changes control `id` itself (its range, its flags, its value): `change` edits
  // it, and every descriptor subscribed to the control's events gets V4L2_EVENT_CTRL with
  // what changed. A change through VIDIOC_S_CTRL tells the other subscribed descriptors the
  // same way, as another program's change does.
  void updateControl(const std::string& name, std::uint32_t id,
                     const std::function<void(FakeV4l2Control&)>& change);

  FakeV4l2DeviceState state(const std::string& name) const;
  std::int32_t controlValue(const std::string& name, std::uint32_t id) const;
  // Control event subscriptions (VIDIOC_SUBSCRIBE_EVENT), over all open descriptors.
  int eventSubscriptions() const;
  // Descriptors open (devices and wake-ups) and buffers mapped, over all devices.
  int openDescriptors() const;
  int mappings() const;
  // Calls to poll that had to wait.
  int blockedPolls() const;

  std::vector<std::string> listDevices() override;
  int open(const std::string& path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset, int* error) override;
  int munmap(void* address, std::size_t length) override;
  int poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  int openWakeup() override;
  int wake(int fd) override;
  int clearWakeup(int fd) override;

 private:
  struct Device;
  struct Descriptor;
  struct Mapping {
    std::shared_ptr<std::vector<std::uint8_t>> memory;  // outlives the buffers of its device
    std::size_t length;
  };

  Device* deviceLocked(const std::string& name) const;
  int ioctlLocked(int fd, Device& dev, unsigned long request, void* arg);
  // The events of `fd` among `requested` (POLLERR when POLLIN is asked of a device that does
  // not stream, as videobuf2 answers; POLLPRI while control events wait).
  short pollEventsLocked(int fd, short requested);
  // Queues V4L2_EVENT_CTRL with `changes` for control `id` of `device` on every descriptor
  // subscribed to it but `except`.
  void sendControlEventLocked(const std::string& device, const FakeV4l2Control& control,
                              std::uint32_t changes, int except);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::unique_ptr<Device>> devices_;
  std::vector<std::string> otherEntries_;
  std::map<int, Descriptor> descriptors_;
  std::vector<Mapping> mapped_;
  int nextFd_ = 100;
  int blockedPolls_ = 0;
};
