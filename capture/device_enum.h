// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Capture device enumeration: the list of friendly names and the selection of one device.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "platform/export.h"
#include "platform/vcl/string_list.h"
#include "platform/vcl/system.h"

// Fills `List` with the friendly name of every video input device, in device order. When `List`
// is empty a new list is created and stored into it; the caller owns it. Run on a thread with
// COM initialised.
TARNELO_EXPORT HRESULT GetListOfCaptureDevices(TStringList*& List);

// Finds the device that `Name` requests (see deviceRequestMatches), reports its trimmed friendly
// name in `DeviceSelected` and binds it into `*Source`. S_FALSE when no device matched.
// TVideoSample::SelectCaptureDevice runs this.
TARNELO_EXPORT HRESULT SelectCaptureDevice(String Name, String& DeviceSelected,
                                           ComPtr<IBaseFilter>* Source);

// Why the last listing of the devices (GetListOfCaptureDevices, SelectCaptureDevice) found none
// at all, when the device sources know a cause ("camera access refused by the desktop's
// camera portal"); empty when it found one or no cause is known.
TARNELO_EXPORT String NoCaptureDeviceCause();
