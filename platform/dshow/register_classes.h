// Registration of the DirectShow stand-in's classes with COM's class registry.
#pragma once

// Registers CLSID_SystemDeviceEnum, CLSID_FilterGraph, CLSID_CaptureGraphBuilder2,
// CLSID_SampleGrabber, CLSID_NullRenderer, CLSID_VideoRenderer and the property page classes,
// and adds the virtual camera's device provider. Idempotent and thread-safe. The property frame
// dialog becomes the default presenter when the first of these classes is instantiated.
//
// Every program that links platform_dshow runs it before main: its translation unit is an
// object file that CMake puts on the link line of every consumer (see CMakeLists.txt), so the
// linker cannot drop its static initialiser as it would from a static library. Calling it
// again by hand does no harm.
void directShowRegisterClasses();
