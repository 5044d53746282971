// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The accessible interfaces of the viewer's own widgets, for screen readers.
#pragma once

// Installs, once per process, the interfaces that assistive technologies (AT-SPI on Linux) see
// for the main window, the live picture and the layer of screen-only texts:
// - the window and the paint box list only their children that are shown, so a hidden panel
//   and its controls are not there at all;
// - the paint box is a picture (role Graphic), named and described by the window;
// - the screen-only texts' layer is an alert named with the message in the middle of the
//   picture (a failure's cause, "Camera disconnected"), shown only while one is. The frame rate
//   is not part of it.
// User-interface thread only; the window's constructor calls it.
void installViewerAccessibility();
