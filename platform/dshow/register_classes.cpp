// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Registers the DirectShow stand-in's classes, pages and device providers when the program
// starts.
#include "platform/dshow/register_classes.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/com/com_api.h"
#include "platform/com/property_frame.h"
#include "platform/dshow/device/device_enumerator.h"
#include "platform/dshow/device/device_monitor.h"
#include "platform/dshow/graph/capture_graph_builder.h"
#include "platform/dshow/graph/filter_graph.h"
#include "platform/dshow/graph/null_renderer.h"
#include "platform/dshow/graph/sample_grabber.h"
#include "platform/dshow/graph/video_renderer.h"
#include "platform/dshow/pages/camera_controls_page.h"
#include "platform/dshow/pages/property_frame_dialog.h"
#include "platform/dshow/pages/video_controls_page.h"
#include "platform/dshow/pages/video_format_page.h"
#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/v4l2/v4l2_kernel.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"

namespace {

// Passed to CoRegisterClass as the creator of one class per instantiation. Each call makes a new T
// and lets its QueryInterface fill *ppv, so an interface T lacks comes back as that call's failure
// code.
template <class T>
HRESULT create(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Runs at every creation through this template, not once at registration, so it has to bear
  // repeated calls. The three page classes have creators of their own and do not pass here.
  installPropertyFrameDialog();
  return makeComObject<T>()->QueryInterface(riid, ppv);
}

}  // namespace

bool cameraSourceEnabled(const char* choice, const char* source) {
  // Must come before the string_view, which may not be built from a null pointer.
  if (!choice) return true;
  const std::string_view c(choice);
  // Only the exact words "v4l2" and "pipewire" narrow the choice: with "pipewire", source "v4l2"
  // gives false and "pipewire" true. Anything else, such as "V4L2" or an empty value, leaves both
  // sources on.
  return (c != "v4l2" && c != "pipewire") || c == source;
}

void directShowRegisterClasses() {
  static std::once_flag once;
  // Later calls do nothing, and a concurrent caller waits until the first has finished. Nothing in
  // the lambda may call directShowRegisterClasses again, as it would wait for itself.
  std::call_once(once, [] {
    CoRegisterClass(CLSID_SystemDeviceEnum, create<SystemDeviceEnum>);
    CoRegisterClass(CLSID_FilterGraph, create<FilterGraph>);
    CoRegisterClass(CLSID_CaptureGraphBuilder2, create<CaptureGraphBuilder>);
    CoRegisterClass(CLSID_SampleGrabber, create<SampleGrabber>);
    CoRegisterClass(CLSID_NullRenderer, create<NullRenderer>);
    CoRegisterClass(CLSID_VideoRenderer, create<VideoRenderer>);
    CoRegisterClass(CLSID_VideoControlsPage, createVideoControlsPage);
    CoRegisterClass(CLSID_VideoFormatPage, createVideoFormatPage);
    CoRegisterClass(CLSID_TarneloCameraControlsPage, createCameraControlsPage);
    // Read once, during registration: changing the variable afterwards has no effect.
    const char* choice = std::getenv("TARNELO_CAMERA_SOURCE");
    if (cameraSourceEnabled(choice, "v4l2"))
      registerDeviceProvider(std::make_shared<V4l2DeviceProvider>(systemV4l2Kernel()),
                             DeviceProviderRank::kReal);
    if (cameraSourceEnabled(choice, "pipewire"))
      registerDeviceProvider(std::make_shared<PipeWireDeviceProvider>(), DeviceProviderRank::kReal);
    // Not subject to TARNELO_CAMERA_SOURCE, unlike the two kReal providers above.
    registerDeviceProvider(makeVirtualCameraProvider(), DeviceProviderRank::kVirtual);
    // Windows registered for capture devices hear of cameras plugged in and out; the monitor
    // runs only while one is registered.
    installDeviceChangeSource(AM_KSCATEGORY_CAPTURE, captureDeviceMonitor());
  });
}

namespace {

// Runs the registration before main in every program that links this object file.
const bool kRegistered = (directShowRegisterClasses(), true);

}  // namespace
