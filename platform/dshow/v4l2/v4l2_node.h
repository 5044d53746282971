// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2Node: one opened V4L2 device node, with the names that identify it in messages.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dshow/v4l2/v4l2_kernel.h"

// Threads: the descriptor is fixed for the node's life; ioctl may be called from any thread.
struct V4l2Node {
  std::shared_ptr<V4l2Kernel> kernel;
  V4l2Fd fd;
  std::string path;  // "/dev/video0"
  std::string card;  // VIDIOC_QUERYCAP's card name, the device's friendly name
  // The node's own capabilities (device_caps when the driver gives them).
  std::uint32_t caps = 0;

  int ioctl(unsigned long request, void* arg) const {
    return kernel->ioctl(fd.get(), request, arg);
  }
  // "USB Camera (/dev/video0)": how messages name the device.
  std::string describe() const;
};

// The capabilities of the node itself: device_caps when V4L2_CAP_DEVICE_CAPS says they are
// there, else those of the whole device.
std::uint32_t nodeCapabilities(const v4l2_capability& cap);

// Whether the source can capture from a node with these capabilities: single-planar video
// capture with streaming I/O.
bool isStreamingCaptureNode(std::uint32_t caps);

// Opens `path` (read-write, non-blocking) and reads its capabilities. Returns 0 or -errno;
// on success *node holds the open descriptor.
int openV4l2Node(std::shared_ptr<V4l2Kernel> kernel, const std::string& path, V4l2Node* node);
