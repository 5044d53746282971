// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Errors of the V4L2 source: an errno as a result code and as text.
#pragma once

#include <string>

#include "platform/dshow/dshow_types.h"

// The result code for an errno value (either sign): EBUSY is HRESULT_DEVICE_BUSY, ENODEV and
// ENXIO kHresultDeviceNotConnected, EIO kHresultIoDevice, EACCES and EPERM E_ACCESSDENIED,
// EINVAL and ERANGE E_INVALIDARG, ENOMEM E_OUTOFMEMORY, anything else E_FAIL.
HRESULT hresultFromErrno(int error);

// "VIDIOC_S_FMT: Device or resource busy".
std::string callErrorText(const char* call, int error);
