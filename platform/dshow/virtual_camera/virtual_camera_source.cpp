// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera as a DeviceSource: formats, test picture, controls, faults and pacing.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/com/property_frame.h"
#include "platform/dshow/pages/video_controls_page.h"
#include "platform/dshow/pages/video_format_page.h"
#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/virtual_camera/camera_frames.h"
#include "platform/dshow/virtual_camera/jpeg_faults.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/jpeg/jpeg_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// One slot of props_. A default-constructed slot is unsupported, so find() hides every property
// the constructor does not fill in.
struct ProcAmpProperty {
  bool supported = false;
  ProcAmpRange range;
  LONG value = 0;
  LONG flags = 0;
};

// Builds a supported slot whose current value starts at its default.
ProcAmpProperty supported(LONG min, LONG max, LONG defaultValue, LONG caps, LONG flags) {
  return ProcAmpProperty{true, ProcAmpRange{min, max, 1, defaultValue, caps}, defaultValue, flags};
}

constexpr LONG kAutoManual = VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual;

// Threads: see DeviceSource. The amplifier and property values are guarded by mutex_;
// brightness_ is also kept in an atomic the streaming thread reads once per frame (relaxed: a
// frame may show the old or the new value, both fine). delivered_ and nextFrame_ are counters
// the user-interface thread may read or set at any time; relaxed is enough, they order nothing.
class VirtualCameraSource final : public DeviceSource {
 public:
  explicit VirtualCameraSource(VirtualCameraConfig config)
      : config_(std::move(config)), caps_(virtualCameraCapabilities(config_)) {
    if (!caps_.empty()) {
      // An out-of-range initialFormat is pulled to the nearest capability: with 6 capabilities, -1
      // gives 0 and 9 gives 5. The check for an empty list must come first, because size() - 1
      // would wrap around there.
      const std::size_t initial = std::clamp<std::size_t>(
          std::size_t(std::max(config_.initialFormat, 0)), 0, caps_.size() - 1);
      format_ = caps_[initial].format;
      sent_ = sentFormatOf(initial);
    }
    // Brightness starts at 0, the same as brightness_ and jpegBrightness_, so nothing has to be
    // copied here. Change one starting value and the others must follow.
    props_[VideoProcAmp_Brightness] = supported(-64, 64, 0, kAutoManual, VideoProcAmp_Flags_Manual);
    props_[VideoProcAmp_Contrast] =
        supported(0, 100, 50, VideoProcAmp_Flags_Manual, VideoProcAmp_Flags_Manual);
    props_[VideoProcAmp_Hue] =
        supported(-180, 180, 0, VideoProcAmp_Flags_Manual, VideoProcAmp_Flags_Manual);
    props_[VideoProcAmp_Saturation] =
        supported(0, 200, 100, VideoProcAmp_Flags_Manual, VideoProcAmp_Flags_Manual);
    // Of these properties only brightness reaches render(); the others are just stored and read
    // back.
    props_[VideoProcAmp_Gain] = supported(0, 255, 64, kAutoManual, VideoProcAmp_Flags_Auto);
  }

  int capabilityCount() const override { return int(caps_.size()); }

  HRESULT capability(int index, VideoCapability* out) const override {
    if (!out) return E_POINTER;
    if (index < 0 || std::size_t(index) >= caps_.size()) return E_INVALIDARG;
    // The entry still counts in capabilityCount(), and setFormat() can still select it; only
    // reading it fails.
    if (index == config_.unreadableCapability) return E_FAIL;
    *out = caps_[std::size_t(index)];
    return S_OK;
  }

  VideoFormat currentFormat() const override { return format_; }

  // Selects the first capability with the same frames and takes over the camera's own description
  // of it, not the caller's. The caller's frame interval is kept only within the capability's
  // range: at 30 frames per second (333333) a request for 666666 is kept, while 20000000 is above
  // the maximum and leaves 333333. Without a match nothing changes.
  HRESULT setFormat(const VideoFormat& format) override {
    for (std::size_t i = 0; i < caps_.size(); ++i) {
      const VideoCapability& cap = caps_[i];
      if (!cap.format.sameFrames(format)) continue;
      format_ = cap.format;
      sent_ = sentFormatOf(i);
      if (format.frameInterval >= cap.minFrameInterval &&
          format.frameInterval <= cap.maxFrameInterval)
        format_.frameInterval = format.frameInterval;
      // The cached pictures were encoded for the previous format and would otherwise be sent under
      // the new one.
      jpegCache_ = {};
      return S_OK;
    }
    return VFW_E_INVALIDMEDIATYPE;
  }

  // Sizes the buffers render() writes to for the current format, so it has to run after
  // setFormat() and before the first waitFrame(). delivered_ and lost_ are not reset:
  // lostAfterFrames counts across restarts, and a lost camera stays lost.
  HRESULT startStreaming() override {
    if (FAILED(config_.streamResult)) return config_.streamResult;
    {
      std::lock_guard lock(waitMutex_);
      // An interrupt from an earlier run would otherwise end the first wait of this one.
      interrupted_ = false;
    }
    const std::size_t pixels = std::size_t(format_.width) * std::size_t(format_.height);
    // The test picture in an uncompressed format is drawn straight into the sample and needs no
    // RGB buffer.
    if (config_.picture || format_.compressed()) rgb_.resize(pixels * 3);
    if (sent_) {
      cameraSample_.resize(format_.imageSize);
      cameraFrame_.resize(cameraFrameBytes(*sent_, format_.width, format_.height));
    }
    // The first frame is due at once; the pacing counts from here.
    deadline_ = Clock::now();
    return S_OK;
  }

  // Waits for the frame's due time, renders it and then applies the configured fault to the
  // finished sample. Only the wait holds waitMutex_; rendering happens outside it, so interrupt()
  // never waits for a picture to be drawn or encoded. An interrupted call returns the result as it
  // was constructed, without using up a frame number.
  FrameResult waitFrame(BYTE* buffer, std::size_t capacity) override {
    FrameResult result;
    {
      std::unique_lock lock(waitMutex_);
      if (interrupted_) return result;
      // With lostAfterFrames at 3, three calls deliver a frame and the fourth reports the loss; 0
      // loses the camera on the first call and a negative value never does. lost_ makes the loss
      // permanent.
      if (lost_ ||
          (config_.lostAfterFrames >= 0 &&
           std::int64_t(delivered_.load(std::memory_order_relaxed)) >= config_.lostAfterFrames)) {
        lost_ = true;
        result.status = FrameStatus::kDeviceLost;
        return result;
      }
      if (format_.frameInterval > 0) {
        // Frame intervals count units of 100 ns, so 333333 becomes 33333300 ns.
        const auto interval = std::chrono::nanoseconds(format_.frameInterval * 100);
        // True means interrupted; false means the deadline has passed and the frame is due. The
        // predicate also covers an interrupt that came before the wait and spurious wake-ups.
        if (wake_.wait_until(lock, deadline_, [&] { return interrupted_; })) return result;
        deadline_ += interval;
        // A consumer that fell behind gets the next frame one interval later, not a burst.
        const auto now = Clock::now();
        // Say the interval is 40 ms and a frame due at 40 ms is asked for at 200 ms. It is made at
        // once, the following deadline of 80 ms is already past, and so the next frame is due at
        // 240 ms.
        if (deadline_ < now) deadline_ = now + interval;
      }
    }
    // One atomic step, so that a number set through setKsProperty() at the same moment is not
    // overwritten by a stale one plus one.
    const std::uint64_t frame = nextFrame_.fetch_add(1, std::memory_order_relaxed);
    const int brightness = brightness_.load(std::memory_order_relaxed);
    // The moment the camera starts making the frame, as a sensor's start of exposure.
    result.captureTime = monotonicMicroseconds();
    std::size_t length = render(frame, brightness, buffer, capacity);

    result.status = FrameStatus::kFrame;
    // The fault depends on the frame's number, not on how many were delivered, so setting the next
    // frame number also moves the faults.
    const SampleFault fault = config_.sampleFault ? config_.sampleFault(frame) : SampleFault::kNone;
    switch (fault) {
      case SampleFault::kNone:
        break;
      case SampleFault::kEmpty:
        length = 0;
        result.reportedSize = 0;
        break;
      case SampleFault::kWrongSize:
        // The reported size may exceed the real data but not the buffer, and the valid length
        // never exceeds the reported size.
        result.reportedSize = std::clamp<long>(config_.wrongSampleSize, 0, long(capacity));
        length = std::min(length, std::size_t(result.reportedSize));
        break;
      case SampleFault::kCorruptJpeg: {
        // Garbage over a stretch in the middle of the data, past any JPEG header.
        const std::size_t from = length / 2;
        // Stops short of the last two bytes, where a JPEG's end marker stands. A length of 1000
        // damages bytes 500 to 755, a length of 300 bytes 150 to 297, and a length of 3 or less
        // nothing.
        const std::size_t to = std::min(length > 2 ? length - 2 : 0, from + 256);
        for (std::size_t i = from; i < to; ++i)
          buffer[i] = BYTE(i * 37 + 11);
        break;
      }
      case SampleFault::kTruncatedJpeg: {
        const std::size_t half = length / 2;
        // Clears the cut-off half too, so a consumer that ignores the length does not find the
        // rest of the picture there.
        std::memset(buffer + half, 0, length - half);
        length = half;
        break;
      }
      case SampleFault::kGarbageAfterEnd:
        if (format_.compressed()) length = appendGarbageAfterEnd(buffer, length, capacity);
        break;
      case SampleFault::kHugeJpeg:
        length = declareHugePicture(buffer, length);
        break;
      case SampleFault::kNoHuffmanTables:
        length = removeHuffmanTables(buffer, length);
        break;
    }
    result.length = length;
    // Faulty and empty samples count as delivered; interrupted calls and a lost device do not.
    delivered_.fetch_add(1, std::memory_order_relaxed);
    return result;
  }

  // Nothing to undo: frames are made inside waitFrame() on its caller's thread, and the buffers
  // are kept for the next start.
  void stopStreaming() override {}

  void interrupt() override {
    // The flag is set under the mutex so that a waiter between testing it and falling asleep
    // cannot miss the wake-up. It stays set until startStreaming(), so later waitFrame() calls
    // return at once.
    std::lock_guard lock(waitMutex_);
    interrupted_ = true;
    wake_.notify_all();
  }

  bool hasVideoProcAmp() const override { return true; }

  HRESULT procAmpRange(LONG property, ProcAmpRange* out) const override {
    std::lock_guard lock(propsMutex_);
    const ProcAmpProperty* p = find(property);
    if (!p) return E_PROP_ID_UNSUPPORTED;
    *out = p->range;
    return S_OK;
  }

  HRESULT getProcAmp(LONG property, LONG* value, LONG* flags) const override {
    std::lock_guard lock(propsMutex_);
    const ProcAmpProperty* p = find(property);
    if (!p) return E_PROP_ID_UNSUPPORTED;
    *value = p->value;
    *flags = p->flags;
    return S_OK;
  }

  // Checks everything before it stores anything, so a refused call leaves the old value and flags
  // in place.
  HRESULT setProcAmp(LONG property, LONG value, LONG flags) override {
    std::lock_guard lock(propsMutex_);
    ProcAmpProperty* p = const_cast<ProcAmpProperty*>(find(property));
    if (!p) return E_PROP_ID_UNSUPPORTED;
    // Exactly one flag must be given: both together are refused even where the property supports
    // both, and contrast, being manual only, refuses automatic.
    if ((flags != VideoProcAmp_Flags_Auto && flags != VideoProcAmp_Flags_Manual) ||
        !(p->range.capsFlags & flags))
      return E_INVALIDARG;
    if (value < p->range.min || value > p->range.max) return E_INVALIDARG;
    p->value = value;
    p->flags = flags;
    // Passes the value to the streaming thread, which does not take propsMutex_. Storing it under
    // the lock keeps both copies in the same order when two callers set it.
    if (property == VideoProcAmp_Brightness) brightness_.store(value, std::memory_order_relaxed);
    return S_OK;
  }

  bool hasKsProperties() const override { return true; }

  HRESULT getKsProperty(REFGUID set, DWORD id, void* data, DWORD size,
                        DWORD* returned) const override {
    if (set != PROPSETID_TarneloVirtualCamera) return E_PROP_SET_UNSUPPORTED;
    // The counters have 64 bits and the property 32, so a reader sees them start again from 0
    // after 4294967295.
    DWORD value;
    if (id == kVirtualCameraFramesDelivered)
      value = DWORD(delivered_.load(std::memory_order_relaxed));
    else if (id == kVirtualCameraNextFrame)
      value = DWORD(nextFrame_.load(std::memory_order_relaxed));
    else
      return E_PROP_ID_UNSUPPORTED;
    // Null data asks for the size only; the id has already been checked, so an unknown one fails
    // here as well.
    if (!data) {
      if (!returned) return E_POINTER;
      *returned = sizeof(DWORD);
      return S_OK;
    }
    if (size < sizeof(DWORD)) return E_INVALIDARG;
    std::memcpy(data, &value, sizeof(value));
    if (returned) *returned = sizeof(DWORD);
    return S_OK;
  }

  HRESULT setKsProperty(REFGUID set, DWORD id, const void* data, DWORD size) override {
    if (set != PROPSETID_TarneloVirtualCamera) return E_PROP_SET_UNSUPPORTED;
    if (id == kVirtualCameraFramesDelivered) return E_PROP_ID_UNSUPPORTED;  // read-only
    if (id != kVirtualCameraNextFrame) return E_PROP_ID_UNSUPPORTED;
    if (!data) return E_POINTER;
    if (size < sizeof(DWORD)) return E_INVALIDARG;
    DWORD value;
    std::memcpy(&value, data, sizeof(value));
    // The next frame rendered gets this number and counting goes on from it: after 100 comes 101.
    nextFrame_.store(value, std::memory_order_relaxed);
    return S_OK;
  }

  // The answers must agree with what getKsProperty() and setKsProperty() accept.
  HRESULT queryKsProperty(REFGUID set, DWORD id, DWORD* support) const override {
    if (set != PROPSETID_TarneloVirtualCamera) return E_PROP_SET_UNSUPPORTED;
    if (!support) return E_POINTER;
    if (id == kVirtualCameraFramesDelivered) {
      *support = KSPROPERTY_SUPPORT_GET;
    } else if (id == kVirtualCameraNextFrame) {
      *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    } else {
      return E_PROP_ID_UNSUPPORTED;
    }
    return S_OK;
  }

  std::vector<CLSID> filterPropertyPages() const override { return {CLSID_VideoControlsPage}; }
  std::vector<CLSID> pinPropertyPages() const override { return {CLSID_VideoFormatPage}; }

  bool hasVfwDialogs() const override { return true; }
  HRESULT hasVfwDialog(int dialog) const override {
    // S_FALSE is a success code too, so callers have to compare with S_OK rather than use
    // SUCCEEDED.
    return dialog == VfwCaptureDialog_Source ? S_OK : S_FALSE;
  }
  // The source dialog is the image controls page in a property frame.
  HRESULT showVfwDialog(int dialog, HWND parent, IUnknown* dialogObject) override {
    if (dialog != VfwCaptureDialog_Source) return E_INVALIDARG;
    IUnknown* objects[] = {dialogObject};
    return OleCreatePropertyFrame(parent, 0, 0, config_.friendlyName.c_str(), 1, objects, 1,
                                  &CLSID_VideoControlsPage, 0, 0, nullptr);
  }

 private:
  // Null for a property out of range or unsupported. The pointer leads into props_, so callers
  // hold propsMutex_ for as long as they use it.
  const ProcAmpProperty* find(LONG property) const {
    if (property < 0 || std::size_t(property) >= props_.size()) return nullptr;
    return props_[std::size_t(property)].supported ? &props_[std::size_t(property)] : nullptr;
  }

  // The camera format the capability at `index` is sent in, when it is one that is repacked.
  std::optional<RepackFormat> sentFormatOf(std::size_t index) const {
    // Capabilities are listed code by code with all sizes under each, so dividing gives the code:
    // with 3 sizes, index 4 is code 1. The minimum of 1 keeps the divisor from being zero.
    const std::size_t sizes = std::max<std::size_t>(config_.sizes.size(), 1);
    return repackFormatOf(config_.codes[index / sizes]);
  }

  // Writes frame `frame` into `buffer`; returns the valid length.
  std::size_t render(std::uint64_t frame, int brightness, BYTE* buffer, std::size_t capacity) {
    const VideoFormat& f = format_;
    if (!f.compressed()) {
      // A buffer too small for a whole uncompressed frame gets nothing; waitFrame() still delivers
      // it, with length 0.
      if (capacity < f.imageSize) return 0;
      // A format that is repacked: the picture as the camera sends it, then the repack a
      // device source makes of it.
      BYTE* out = sent_ ? cameraSample_.data() : buffer;
      if (config_.picture) {
        config_.picture(frame, f.width, f.height, rgb_.data());
        convertRgbPicture(rgb_.data(), f, brightness, out);
      } else {
        renderTestFrame(f, frame, brightness, out);
      }
      if (sent_) {
        packCameraFrame(*sent_, out, f.width, f.height, cameraFrame_.data());
        repackFrame(*sent_, cameraFrame_.data(), repackRowBytes(*sent_, std::size_t(f.width)),
                    std::size_t(f.width), std::size_t(f.height), buffer);
      }
      return f.imageSize;
    }
    // Motion-JPEG: each picture of the cycle is encoded once per brightness.
    if (jpegBrightness_ != brightness) {
      // Brightness is worked into the pixels before encoding, so a change makes every cached
      // picture stale.
      jpegCache_ = {};
      jpegBrightness_ = brightness;
    }
    // Frames a whole cycle apart share a slot, which is why the picture is drawn from the number
    // within the cycle. With encodeEveryFrame the slot is emptied each time and the full frame
    // number is drawn.
    std::vector<std::uint8_t>& jpeg = jpegCache_[frame % kJpegCycle];
    if (config_.encodeEveryFrame) jpeg.clear();
    if (jpeg.empty()) {
      const std::uint64_t cycleFrame = config_.encodeEveryFrame ? frame : frame % kJpegCycle;
      if (config_.picture)
        config_.picture(cycleFrame, f.width, f.height, rgb_.data());
      else
        renderTestPictureRgb(f.width, f.height, cycleFrame, rgb_.data());
      if (brightness != 0)
        for (auto& c : rgb_)
          c = std::uint8_t(std::clamp(int(c) + brightness, 0, 255));
      // Lower the quality until the frame fits the format's largest sample. A restart
      // marker ends each MCU row, as most webcams send them.
      for (int q = kJpegQuality; q >= 10; q -= 15) {
        // A failed encode leaves the slot empty, which ends the loop without trying a lower
        // quality; the sample then has length 0 and the slot is tried again when its turn comes.
        if (!encodeJpeg(rgb_.data(), f.width, f.height, q, &jpeg, nullptr, 1)) jpeg.clear();
        if (jpeg.size() <= f.imageSize) break;
      }
    }
    // If even the lowest quality tried is too large, the picture is cut off at the sample size.
    const std::size_t n = std::min({jpeg.size(), capacity, std::size_t(f.imageSize)});
    std::memcpy(buffer, jpeg.data(), n);
    return n;
  }

  // Must stay declared before caps_, which the constructor builds from it. Both are const, so any
  // thread may read them without a lock.
  const VirtualCameraConfig config_;
  const std::vector<VideoCapability> caps_;
  VideoFormat format_;
  // The camera format of format_ when it is one that is repacked.
  std::optional<RepackFormat> sent_;

  // Guards props_; mutable because the const getters lock it as well.
  mutable std::mutex propsMutex_;
  // Indexed by the VideoProcAmp property number, of which VideoProcAmp_Gain (9) is the highest.
  std::array<ProcAmpProperty, 10> props_;
  std::atomic<int> brightness_{0};

  std::mutex waitMutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
  bool lost_ = false;
  Clock::time_point deadline_;

  // Frames handed out so far. It parts from nextFrame_ as soon as a caller sets the frame number.
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<std::uint64_t> nextFrame_{0};

  // Streaming thread only (and setFormat, while not streaming).
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> cameraSample_;  // the picture in format_, before it is sent
  std::vector<std::uint8_t> cameraFrame_;   // the picture as the camera sends it
  // One encoded picture per frame of the cycle; an empty slot has yet to be encoded.
  std::array<std::vector<std::uint8_t>, kJpegCycle> jpegCache_;
  int jpegBrightness_ = 0;
};

}  // namespace

// Lists every size of the first code, then every size of the second, and so on. The index is
// therefore code * sizes + size, which initialFormat and sentFormatOf() rely on; another order
// would select the wrong formats.
std::vector<VideoCapability> virtualCameraCapabilities(const VirtualCameraConfig& config) {
  // Without a positive rate the interval is 0, and waitFrame() then delivers frames without
  // pacing.
  const REFERENCE_TIME interval =
      config.framesPerSecond > 0 ? REFERENCE_TIME(kReferenceTimePerSecond / config.framesPerSecond)
                                 : 0;
  std::vector<VideoCapability> caps;
  for (DWORD code : config.codes) {
    const std::optional<RepackFormat> repacked = repackFormatOf(code);
    // A code that is repacked is offered as the format it is repacked to; the camera's own code
    // shows up only through sentFormatOf().
    const DWORD offered = repacked ? repackTargetCode(*repacked) : code;
    for (SIZE size : config.sizes) {
      VideoCapability cap;
      cap.format = makeVideoFormat(offered, size.cx, size.cy, interval);
      cap.minFrameInterval = interval;
      // Slower rates down to one frame per second may be asked for.
      cap.maxFrameInterval = interval > 0 ? std::max(interval, kReferenceTimePerSecond) : 0;
      caps.push_back(cap);
    }
  }
  return caps;
}

// The source keeps its own copy of the configuration, so the caller's may change or go away
// afterwards. bindResult is not looked at here; the device entry checks it before calling.
std::unique_ptr<DeviceSource> openVirtualCamera(const VirtualCameraConfig& config) {
  return std::make_unique<VirtualCameraSource>(config);
}
