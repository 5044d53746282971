// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Opening a V4L2 node and reading its capabilities.
#include "platform/dshow/v4l2/v4l2_node.h"

#include <fcntl.h>

#include <cstring>

std::string V4l2Node::describe() const {
  return card + " (" + path + ")";
}

std::uint32_t nodeCapabilities(const v4l2_capability& cap) {
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

bool isStreamingCaptureNode(std::uint32_t caps) {
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

int openV4l2Node(std::shared_ptr<V4l2Kernel> kernel, const std::string& path, V4l2Node* node) {
  const int fd = kernel->open(path, O_RDWR | O_NONBLOCK);
  if (fd < 0) return fd;
  V4l2Fd owned(kernel, fd);
  v4l2_capability cap{};
  if (int r = kernel->ioctl(fd, VIDIOC_QUERYCAP, &cap); r < 0) return r;
  node->kernel = std::move(kernel);
  node->fd = std::move(owned);
  node->path = path;
  // The card name is a NUL-padded array that a driver may fill to the last byte.
  node->card.assign(reinterpret_cast<const char*>(cap.card),
                    strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
  node->caps = nodeCapabilities(cap);
  return 0;
}
