// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// IControlChangeNotify: how a page learns that a device's controls changed outside it.
#pragma once

#include <functional>

#include "platform/dshow/dshow_interfaces.h"

// {8992252E-F40D-400F-B7B7-13668ED6834C}
TARNELO_IID(IID_IControlChangeNotify, 0x8992252e, 0xf40d, 0x400f, 0xb7, 0xb7, 0x13, 0x66, 0x8e,
            0xd6, 0x83, 0x4c);

// Ours. The source filter of a device whose controls another program, or the device itself,
// can change answers it (a V4L2 camera's brightness set by another program, an automatic mode
// that greys its manual value, a range that depends on another control).
//
// Thread-bound to the user-interface thread.
struct IControlChangeNotify : IUnknown {
  // From now until Unadvise(*cookie), `changed` runs on the user-interface thread, soon after
  // the change, with the id of each control whose value, range or flags changed elsewhere. The
  // changes made through the filter itself are not told. Several changes of a control may
  // come as one call, and a call may come for a control that is as it was (when following
  // begins, for each control once).
  virtual HRESULT Advise(std::function<void(DWORD id)> changed, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};
TARNELO_INTERFACE_IID(IControlChangeNotify, IID_IControlChangeNotify);
