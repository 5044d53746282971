// Errors of the V4L2 source: an errno as a result code and as text.
#pragma once

#include <string>

#include "platform/com/types.h"

// HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED): the device has gone (ENODEV).
inline constexpr HRESULT kHresultDeviceNotConnected = static_cast<HRESULT>(0x8007048Fu);

// The result code for an errno value (either sign): EBUSY is HRESULT_DEVICE_BUSY, ENODEV and
// ENXIO kHresultDeviceNotConnected, EACCES and EPERM E_ACCESSDENIED, EINVAL and ERANGE
// E_INVALIDARG, ENOMEM E_OUTOFMEMORY, anything else E_FAIL.
HRESULT hresultFromErrno(int error);

// "VIDIOC_S_FMT: Device or resource busy".
std::string callErrorText(const char* call, int error);
