// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Translating errno values of the V4L2 source into result codes and messages.
#include "platform/dshow/v4l2/v4l2_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dshow/dshow_types.h"

HRESULT hresultFromErrno(int error) {
  switch (std::abs(error)) {
    case EBUSY:
      return HRESULT_DEVICE_BUSY;
    case ENODEV:
    case ENXIO:
      return kHresultDeviceNotConnected;
    case EIO:
      return kHresultIoDevice;
    case EACCES:
    case EPERM:
      return E_ACCESSDENIED;
    case EINVAL:
    case ERANGE:
      return E_INVALIDARG;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

std::string callErrorText(const char* call, int error) {
  return std::string(call) + ": " + std::strerror(std::abs(error));
}
