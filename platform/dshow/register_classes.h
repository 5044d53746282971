// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The one place where the DirectShow stand-in registers its classes and device providers.
#pragma once

// Registers, with COM's class registry, CLSID_SystemDeviceEnum, CLSID_FilterGraph,
// CLSID_CaptureGraphBuilder2, CLSID_SampleGrabber, CLSID_NullRenderer, CLSID_VideoRenderer
// and the property pages (image controls, capture format, V4L2 camera controls); and adds the
// device providers to the system device enumerator: the V4L2 devices and the PipeWire cameras
// (real, listed first, as cameraSourceEnabled allows) and the virtual cameras; and makes the device
// monitor the source of device notifications for AM_KSCATEGORY_CAPTURE. Idempotent and thread-safe.
// The property frame dialog becomes the default presenter when the first of the graph classes is
// instantiated.
//
// This is the only registration: no class, page or provider registers itself anywhere else.
// Every program that links platform_dshow runs it before main: its translation unit is an
// object file that CMake puts on the link line of every consumer (see CMakeLists.txt), so the
// linker cannot drop its static initialiser as it would from a static library. Calling it
// again by hand does no harm. Tests replace what it registered for a scope with
// ScopedClassOverride, ScopedDeviceProviders and ScopedVirtualCameras.
void directShowRegisterClasses();

// Whether the real cameras of `source` ("v4l2" or "pipewire") are listed when TARNELO_CAMERA_SOURCE
// holds `choice` (null when unset): "v4l2" or "pipewire" uses that source alone; unset, "auto"
// or anything else lists both.
bool cameraSourceEnabled(const char* choice, const char* source);
