// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The logging categories of the device layer's diagnostics, silent unless QT_LOGGING_RULES
// turns them on (for example QT_LOGGING_RULES="tarnelo.*=true").
#pragma once

#include <QLoggingCategory>

// The device monitor, hotplug, and the busy camera shown through PipeWire instead.
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
// V4L2 cameras that fail to open or to stream.
Q_DECLARE_LOGGING_CATEGORY(lcV4l2)
// PipeWire cameras that fail to open.
Q_DECLARE_LOGGING_CATEGORY(lcPipeWire)
// The virtual camera's settings from the environment.
Q_DECLARE_LOGGING_CATEGORY(lcVirtualCamera)
