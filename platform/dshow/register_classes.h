// The one place where the DirectShow stand-in registers its classes and device providers.
#pragma once

// Registers, with COM's class registry, CLSID_SystemDeviceEnum, CLSID_FilterGraph,
// CLSID_CaptureGraphBuilder2, CLSID_SampleGrabber, CLSID_NullRenderer, CLSID_VideoRenderer
// and the property pages (image controls, capture format, V4L2 camera controls); and adds the
// device providers to the system device enumerator: the V4L2 devices (real, listed first) and
// the virtual cameras; and makes the device monitor the source of device notifications for
// AM_KSCATEGORY_CAPTURE. Idempotent and thread-safe. The property frame dialog becomes the
// default presenter when the first of the graph classes is instantiated.
//
// This is the only registration: no class, page or provider registers itself anywhere else.
// Every program that links platform_dshow runs it before main: its translation unit is an
// object file that CMake puts on the link line of every consumer (see CMakeLists.txt), so the
// linker cannot drop its static initialiser as it would from a static library. Calling it
// again by hand does no harm. Tests replace what it registered for a scope with
// ScopedClassOverride, ScopedDeviceProviders and ScopedVirtualCameras.
void directShowRegisterClasses();
