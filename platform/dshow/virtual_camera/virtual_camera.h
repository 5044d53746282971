// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera: a capture device that needs no hardware, configured in code by tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/video_format.h"

inline constexpr char16_t kVirtualCameraName[] = u"Tarnelo Virtual Camera";

// What the virtual camera does to one sample, chosen per frame by a test.
enum class SampleFault {
  kNone,
  kEmpty,            // GetSize and GetActualDataLength answer 0
  kWrongSize,        // GetSize answers VirtualCameraConfig::wrongSampleSize
  kCorruptJpeg,      // bytes in the middle of the compressed data are overwritten
  kTruncatedJpeg,    // only the first half of the frame is valid data
  kGarbageAfterEnd,  // bytes that are no marker follow the end-of-image marker
  kHugeJpeg,         // the frame header declares 65535 x 65535 pixels
  kNoHuffmanTables,  // the frame has no Huffman tables, as Motion-JPEG cameras send it
};

// A custom picture: fills a top-down R, G, B frame (width × height × 3 bytes) for a frame
// number. Runs on the streaming thread.
using VirtualCameraPicture =
    std::function<void(std::uint64_t frame, int width, int height, std::uint8_t* rgb)>;

struct VirtualCameraConfig {
  std::u16string friendlyName = kVirtualCameraName;
  // The capture formats, in the device's order; the frame intervals follow framesPerSecond.
  // The formats a device source repacks (kNv12, kNv21, kUyvy, kYvyu, kGrey of frame_repack.h)
  // are sent in that format and repacked as a device source does, so they are offered as
  // I420 or YUY2; list them without that code, or the first of the two is the one captured.
  std::vector<DWORD> codes = {kYuy2, kMjpg, kRgb24, kI420, kIyuv, kYv12, kYunv, kYuyv};
  std::vector<SIZE> sizes = {{640, 480}, {320, 240}, {1280, 720}, {1920, 1080}, {3840, 2160}};
  // 0 sends as fast as the consumer takes frames.
  double framesPerSecond = 30;
  // The capability (index into the list of codes × sizes, codes outer) current when opened.
  int initialFormat = 0;
  // The default is the test picture of test_picture.h.
  VirtualCameraPicture picture;
  // Motion-JPEG: encode every frame's own picture, instead of a cycle of kJpegCycle pictures
  // encoded once (slower, for runs that follow the frame number).
  bool encodeEveryFrame = false;

  // Faults.
  int unreadableCapability = -1;  // GetStreamCaps of this index fails with E_FAIL
  bool noFriendlyName = false;    // the property bag has no "FriendlyName"
  HRESULT bindResult = S_OK;      // a failure here makes BindToObject fail with it
  // A failure here makes every run fail to start streaming with it (on the streaming thread,
  // as a device that cannot stream does: kHresultUsbBandwidth for a full USB bus).
  HRESULT streamResult = S_OK;
  std::int64_t lostAfterFrames = -1;  // after this many frames the device is lost
  std::function<SampleFault(std::uint64_t frame)> sampleFault;
  LONG wrongSampleSize = 0;  // for SampleFault::kWrongSize; at most the buffer's size
};

// The capabilities a configuration offers: every code at every size, codes outer.
std::vector<VideoCapability> virtualCameraCapabilities(const VirtualCameraConfig& config);

// The devices listed for TARNELO_VIRTUAL_CAMERA ("1", or a count; unset, empty or "0" for
// none): "Tarnelo Virtual Camera", "Tarnelo Virtual Camera 2", ... Each starts in the format
// TARNELO_VIRTUAL_CAMERA_FORMAT names and at the size TARNELO_VIRTUAL_CAMERA_SIZE gives, as
// setInitialVirtualCameraFormat reads them. TARNELO_VIRTUAL_CAMERA_LOST_AFTER=N loses each
// after N frames; TARNELO_VIRTUAL_CAMERA_FAULT=truncated-jpeg[:N] cuts every frame (or the
// first N) to its first half, a Motion-JPEG picture no decoder reads whole, and
// TARNELO_VIRTUAL_CAMERA_FAULT=usb-bandwidth makes every run fail to stream as a camera on a
// full USB bus does (kHresultUsbBandwidth).
std::vector<VirtualCameraConfig> virtualCamerasFromEnvironment();

// Makes `format` ("YUY2", "MJPG", "RGB24", "I420", ... as formatCodeName writes it; any case)
// at `size` ("1920x1080") the capability current when the camera opens. nullptr or "" leaves
// that part as it was; a size the list lacks (even width and height) is added to it. A format
// that is repacked ("NV12", "NV21", "UYVY", "YVYU", "GREY") and not in the list makes the
// camera send that format only, as such cameras do. Returns false, changing nothing, when a
// setting names no format of the configuration or no size.
bool setInitialVirtualCameraFormat(VirtualCameraConfig& config, const char* format,
                                   const char* size);

// Whether the environment's virtual cameras are plugged in: with TARNELO_VIRTUAL_CAMERA_PLUG
// set to a file's path, while that file exists; always without it. Scripts plug the cameras
// in and out by creating and removing the file while a program runs.
bool virtualCamerasPluggedIn();
// The watch of that file (inotify on its folder); null without TARNELO_VIRTUAL_CAMERA_PLUG.
std::unique_ptr<DeviceWatch> watchVirtualCameraPlug();

// Replaces the listed virtual cameras for the length of a scope, whatever the environment
// says. Scopes nest. Making and ending a scope are changes of the device list, which the
// device monitor reports as for cameras plugged in and out (notifyDeviceListChanged): tests
// plug virtual cameras in and out this way. User-interface thread.
class ScopedVirtualCameras {
 public:
  explicit ScopedVirtualCameras(std::vector<VirtualCameraConfig> cameras);
  ~ScopedVirtualCameras();
  ScopedVirtualCameras(const ScopedVirtualCameras&) = delete;
  ScopedVirtualCameras& operator=(const ScopedVirtualCameras&) = delete;

 private:
  std::optional<std::vector<VirtualCameraConfig>> previous_;
};

// The provider that lists the virtual cameras (registered by directShowRegisterClasses in
// register_classes.h).
std::shared_ptr<DeviceProvider> makeVirtualCameraProvider();

// Opens a virtual camera directly, without the enumerator (tests and benchmarks).
std::unique_ptr<DeviceSource> openVirtualCamera(const VirtualCameraConfig& config);

// The virtual camera's own kernel-streaming property set.
// {7A4C1E52-3B9D-4F1A-9E37-5C2D8B6A0F11}
inline constexpr GUID PROPSETID_TarneloVirtualCamera{
    0x7a4c1e52, 0x3b9d, 0x4f1a, {0x9e, 0x37, 0x5c, 0x2d, 0x8b, 0x6a, 0x0f, 0x11}};
// DWORD, read-only: frames delivered since the device was opened.
inline constexpr DWORD kVirtualCameraFramesDelivered = 0;
// DWORD, read and write: the frame number (picture and counter) of the next frame.
inline constexpr DWORD kVirtualCameraNextFrame = 1;

// Motion-JPEG frames come from a cycle of pictures encoded once: frame n carries the picture
// of frame n mod kJpegCycle.
inline constexpr int kJpegCycle = 8;
inline constexpr int kJpegQuality = 85;
