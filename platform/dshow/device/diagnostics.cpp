// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The device layer's logging categories. The program keeps no log: a category declared with a
// threshold of QtFatalMsg lets no message through until a rule enables it (Qt's default
// threshold, QtDebugMsg, would print warnings and infos on standard error).
#include "platform/dshow/device/diagnostics.h"

Q_LOGGING_CATEGORY(lcDevice, "tarnelo.device", QtFatalMsg)
Q_LOGGING_CATEGORY(lcV4l2, "tarnelo.v4l2", QtFatalMsg)
Q_LOGGING_CATEGORY(lcPipeWire, "tarnelo.pipewire", QtFatalMsg)
Q_LOGGING_CATEGORY(lcVirtualCamera, "tarnelo.virtualcamera", QtFatalMsg)
