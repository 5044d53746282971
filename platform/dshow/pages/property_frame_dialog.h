// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The property frame's default presenter: a modal Qt dialog with one tab per page.
#pragma once

#include "platform/com/property_frame.h"

// Creates each page from its class (CoCreateInstance for IID_IPropertyPage), gives it the
// objects, activates it inside its tab and runs the dialog modally. OK and Apply apply every
// page that has changes; Cancel drops them. Fails with the first page's creation error when no
// page could be created. User-interface thread.
HRESULT showPropertyFrameDialog(const PropertyFrameRequest& request);

// Makes showPropertyFrameDialog the default presenter, once. Called when the runtime's objects
// are made (class factories, capture filters), not during static initialisation: the
// presenter's storage in platform/com is a global whose own initialisation may run after ours
// and would wipe it.
void installPropertyFrameDialog();
