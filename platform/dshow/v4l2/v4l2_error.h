// Errors of the V4L2 source: an errno as a result code and as text.
#pragma once

#include <string>

#include "platform/com/types.h"

// HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED): the device has gone (ENODEV).
inline constexpr HRESULT kHresultDeviceNotConnected = static_cast<HRESULT>(0x8007048Fu);

// HRESULT_FROM_WIN32(ERROR_IO_DEVICE): the device failed a transfer (EIO).
inline constexpr HRESULT kHresultIoDevice = static_cast<HRESULT>(0x8007045Du);

// The result code for an errno value (either sign): EBUSY is HRESULT_DEVICE_BUSY, ENODEV and
// ENXIO kHresultDeviceNotConnected, EIO kHresultIoDevice, EACCES and EPERM E_ACCESSDENIED,
// EINVAL and ERANGE E_INVALIDARG, ENOMEM E_OUTOFMEMORY, anything else E_FAIL.
HRESULT hresultFromErrno(int error);

// "VIDIOC_S_FMT: Device or resource busy".
std::string callErrorText(const char* call, int error);
