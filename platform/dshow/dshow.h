// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Everything Tarnelo's capture layer needs of DirectShow: types, identifiers, interfaces.
#pragma once

#include "platform/dshow/dshow_interfaces.h"
#include "platform/dshow/dshow_types.h"
