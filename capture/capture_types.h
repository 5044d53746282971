// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Types shared by the capture graph layer: play state, frame callback, capture format entry,
// failure.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/dshow/dshow.h"
#include "platform/vcl/system.h"

using PByteArray = BYTE*;

// The play state a capture graph object last asked its graph for; not read back from the graph.
enum TPLAYSTATE : std::uint8_t { PS_Stopped = 0, PS_Paused = 1, PS_Running = 2 };

// The frame callback: a method bound to an object, kept as the pair of a plain function (Code)
// and the object (Data). A pair without code counts as no callback. Whatever the callee writes
// into Size is ignored by the caller. Format is the format the sample was captured in (unknown
// when the sample does not say); a method that takes only the bytes and the size ignores it.
struct TVideoSampleCallBack {
 private:
  template <class M>
  struct MethodClass;
  template <class C, class R, class... A>
  struct MethodClass<R (C::*)(A...)> {
    using type = C;
    static constexpr bool takesFormat = sizeof...(A) == 3;
  };
  template <class C, class R, class... A>
  struct MethodClass<R (C::*)(A...) noexcept> {
    using type = C;
    static constexpr bool takesFormat = sizeof...(A) == 3;
  };

 public:
  using TCode = void (*)(void* Data, PByteArray pb, std::int32_t& Size,
                         const SampleFormatTag& Format);

  TCode Code = nullptr;
  void* Data = nullptr;

  // Binds `Method` (a member function taking (PByteArray, std::int32_t&), or that and a
  // const SampleFormatTag&) to `obj`:
  //   TVideoSampleCallBack::Bind<&TVideoImage::NewFrameCallBack>(this)
  template <auto Method>
  static TVideoSampleCallBack Bind(typename MethodClass<decltype(Method)>::type* obj) {
    using Info = MethodClass<decltype(Method)>;
    using C = typename Info::type;
    return {[](void* data, PByteArray pb, std::int32_t& size, const SampleFormatTag& format) {
              if constexpr (Info::takesFormat)
                (static_cast<C*>(data)->*Method)(pb, size, format);
              else
                (static_cast<C*>(data)->*Method)(pb, size);
            },
            obj};
  }

  explicit operator bool() const { return Code != nullptr; }
  friend bool operator==(const TVideoSampleCallBack&, const TVideoSampleCallBack&) = default;
};

// Releases a media type handed out by a stream configuration, in DirectShow's way.
struct MediaTypeDeleter {
  void operator()(AM_MEDIA_TYPE* pmt) const { DeleteMediaType(pmt); }
};
using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

// One capture capability of a device. The entry owns its media type.
struct TFormatInfo {
  std::int32_t Width = 0;  // the capability's input size
  std::int32_t Height = 0;
  std::uint32_t SSize = 0;  // lSampleSize of the media type
  std::int32_t OIndex = 0;  // position in the device's own list of capabilities
  MediaTypePtr pmt;
  std::array<char16_t, 4> FourCC{};
};

// When a failure happened: at the start, or later while the camera ran.
enum class TFailureStage : std::uint8_t { Start, Running };

// Why a camera could not start, or why its capture stopped: the result code, and a message for
// the user that names the camera, the cause and, where there is one, the remedy. S_OK and an
// empty message for no failure.
struct TCaptureFailure {
  HRESULT Code = S_OK;
  String Message;

  bool Failed() const { return FAILED(Code); }
};
