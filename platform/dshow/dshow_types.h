// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// DirectShow structures, identifiers and constants with their published values.
#pragma once

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/export.h"
#include "platform/win/windows.h"

// DirectShow's `long` is 32 bits wide; LONG keeps that on 64-bit Linux.
using OAHWND = std::intptr_t;
using LONG_PTR = std::intptr_t;
using OAFilterState = LONG;

inline constexpr LONG OATRUE = -1;
inline constexpr LONG OAFALSE = 0;
inline constexpr LONG WS_CHILD = 0x40000000;
inline constexpr LONG WS_CLIPCHILDREN = 0x02000000;

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
  return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

// The media subtype of a FourCC format: XXXXXXXX-0000-0010-8000-00AA00389B71.
constexpr GUID fourCCSubtype(DWORD fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr DWORD BI_RGB = 0;

// Media types and formats.
inline constexpr GUID MEDIATYPE_Video = fourCCSubtype(MAKEFOURCC('v', 'i', 'd', 's'));
inline constexpr GUID MEDIASUBTYPE_RGB24{
    0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{
    0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_YUY2 = fourCCSubtype(MAKEFOURCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_YUYV = fourCCSubtype(MAKEFOURCC('Y', 'U', 'Y', 'V'));
inline constexpr GUID MEDIASUBTYPE_YUNV = fourCCSubtype(MAKEFOURCC('Y', 'U', 'N', 'V'));
inline constexpr GUID MEDIASUBTYPE_I420 = fourCCSubtype(MAKEFOURCC('I', '4', '2', '0'));
inline constexpr GUID MEDIASUBTYPE_IYUV = fourCCSubtype(MAKEFOURCC('I', 'Y', 'U', 'V'));
inline constexpr GUID MEDIASUBTYPE_YV12 = fourCCSubtype(MAKEFOURCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_MJPG = fourCCSubtype(MAKEFOURCC('M', 'J', 'P', 'G'));
inline constexpr GUID FORMAT_VideoInfo{
    0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr GUID PIN_CATEGORY_CAPTURE{
    0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_PREVIEW{
    0xfb6c4282, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID AMPROPSETID_Pin{
    0x9b00f101, 0x1567, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};

// Classes.
inline constexpr CLSID CLSID_SystemDeviceEnum{
    0x62be5d10, 0x60eb, 0x11d0, {0xbd, 0x3b, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};
inline constexpr CLSID CLSID_VideoInputDeviceCategory{
    0x860bb310, 0x5d01, 0x11d0, {0xbd, 0x3b, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};
// The device interface class of capture devices, for RegisterDeviceNotification.
inline constexpr GUID AM_KSCATEGORY_CAPTURE{
    0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
inline constexpr CLSID CLSID_FilterGraph{
    0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr CLSID CLSID_CaptureGraphBuilder2{
    0xbf87b6e1, 0x8c27, 0x11d0, {0xb3, 0xf0, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
inline constexpr CLSID CLSID_SampleGrabber{
    0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
inline constexpr CLSID CLSID_NullRenderer{
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
inline constexpr CLSID CLSID_VideoRenderer{
    0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

// Result codes of the video framework.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
// HRESULT_FROM_WIN32 of ERROR_NOT_FOUND and ERROR_SET_NOT_FOUND: what property sets answer
// for an unknown property or set.
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490u);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = static_cast<HRESULT>(0x80070492u);
// HRESULT_FROM_WIN32(ERROR_BUSY): the device is in use.
inline constexpr HRESULT HRESULT_DEVICE_BUSY = static_cast<HRESULT>(0x800700AAu);
// HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED): the device has gone.
inline constexpr HRESULT kHresultDeviceNotConnected = static_cast<HRESULT>(0x8007048Fu);
// HRESULT_FROM_WIN32(ERROR_IO_DEVICE): the device failed a transfer.
inline constexpr HRESULT kHresultIoDevice = static_cast<HRESULT>(0x8007045Du);
// Ours, in FACILITY_ITF above the video framework's own codes: the device cannot stream the
// format because its bus has less bandwidth free than the format needs (a USB camera beside
// others on one controller; V4L2 reports ENOSPC at VIDIOC_STREAMON).
inline constexpr HRESULT kHresultUsbBandwidth = static_cast<HRESULT>(0x80040A01u);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): what a property bag answers for a missing value.
inline constexpr HRESULT HRESULT_VALUE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);
// The wait of IMediaEvent::GetEvent ran out with no event.
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = static_cast<HRESULT>(0x8004020Bu);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = static_cast<HRESULT>(0x0004022Du);

// Graph event codes.
inline constexpr LONG EC_COMPLETE = 0x01;
inline constexpr LONG EC_USERABORT = 0x02;
inline constexpr LONG EC_ERRORABORT = 0x03;
inline constexpr LONG EC_DEVICE_LOST = 0x1F;

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// Ours: the format a sample's bytes were captured in, as a stream's VIDEOINFOHEADER gives it
// (biWidth, the absolute biHeight, biCompression). A width of 0 means the source did not say.
// Beside it travels the sample's capture time: microseconds of the monotonic clock
// (CLOCK_MONOTONIC, std::chrono::steady_clock), 0 when the source did not say, and the length
// of the valid data at the buffer's start (a Motion-JPEG frame fills a few percent of its
// buffer), 0 when the source did not say: then the whole buffer counts.
struct SampleFormatTag {
  LONG width = 0;
  LONG height = 0;
  DWORD compression = 0;
  std::int64_t captureTime = 0;
  LONG dataLength = 0;

  bool known() const { return width > 0; }
  friend bool operator==(const SampleFormatTag&, const SampleFormatTag&) = default;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IBaseFilter;
struct IFilterGraph;

struct PIN_INFO {
  IBaseFilter* pFilter;  // counted reference; the receiver releases it
  PIN_DIRECTION dir;
  OLECHAR achName[128];
};

struct FILTER_INFO {
  OLECHAR achName[128];
  IFilterGraph* pGraph;  // counted reference or null; the receiver releases it
};

struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // CoTaskMemAlloc'd; the receiver frees it with CoTaskMemFree
};

enum VideoProcAmpProperty {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast = 1,
  VideoProcAmp_Hue = 2,
  VideoProcAmp_Saturation = 3,
  VideoProcAmp_Sharpness = 4,
  VideoProcAmp_Gamma = 5,
  VideoProcAmp_ColorEnable = 6,
  VideoProcAmp_WhiteBalance = 7,
  VideoProcAmp_BacklightCompensation = 8,
  VideoProcAmp_Gain = 9,
};
enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x1, VideoProcAmp_Flags_Manual = 0x2 };

enum VfwCaptureDialogs {
  VfwCaptureDialog_Source = 0x1,
  VfwCaptureDialog_Format = 0x2,
  VfwCaptureDialog_Display = 0x4,
};

enum AMPROPERTY_PIN { AMPROPERTY_PIN_CATEGORY = 0, AMPROPERTY_PIN_MEDIUM = 1 };

inline constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
inline constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

// Media type helpers, as DirectShow's base classes offer them.
// Releases the format block (CoTaskMemFree) and the object reference, and clears them.
TARNELO_EXPORT void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then CoTaskMemFree of the structure itself. Null is ignored.
TARNELO_EXPORT void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into `dst` (which must hold no format block): E_OUTOFMEMORY on failure.
TARNELO_EXPORT HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A CoTaskMemAlloc'd deep copy, or null.
TARNELO_EXPORT AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);
