// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Failure texts: why a camera could not start, or why its capture stopped, in the user's words.
#pragma once

#include "capture/capture_types.h"

// One sentence or two for the user about a failure with result code `Code` of the camera
// `Device` (its friendly name, or the request that named no camera): the cause in plain words
// and, where there is one, the remedy. A code without words of its own is given in hex.
String DescribeCaptureFailure(HRESULT Code, const String& Device, TFailureStage Stage);

// The words for finding no camera at all because of `Cause`, a device source's words for why
// the device list is empty ("camera access refused by the desktop's camera portal"):
// No camera "#1" was found: <Cause>. With no `Device`: No camera was found: <Cause>.
String DescribeNoCameraCause(const String& Device, const String& Cause);
