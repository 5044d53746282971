// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The generic capture source filter: pins, stream configuration, controls and streaming.
#include "platform/dshow/device/capture_filter.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/com/com_api.h"
#include "platform/dshow/pages/property_frame_dialog.h"
#include "platform/win/windows.h"

namespace {

const std::u16string kCapturePinName = u"Capture";

// The filter whose loop runs on this thread: a stop from the thread's own callbacks must not
// join (or even read) the std::thread that the user-interface thread owns.
thread_local const CaptureFilter* tStreamingFilter = nullptr;

}  // namespace

HRESULT fillPages(const std::vector<CLSID>& pages, CAUUID* out) {
  if (!out) return E_POINTER;
  out->cElems = 0;
  out->pElems = nullptr;
  if (pages.empty()) return S_OK;
  out->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages.size()));
  if (!out->pElems) return E_OUTOFMEMORY;
  std::memcpy(out->pElems, pages.data(), sizeof(GUID) * pages.size());
  out->cElems = ULONG(pages.size());
  return S_OK;
}

// ---- CapturePin ----

CapturePin::CapturePin(CaptureFilter* filter)
    : BasePin(filter, PINDIR_OUTPUT, kCapturePinName), owner_(filter) {}

bool CapturePin::queryPinInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMStreamConfig) {
    *ppv = static_cast<IAMStreamConfig*>(this);
  } else if (riid == IID_IKsPropertySet) {
    *ppv = static_cast<IKsPropertySet*>(this);
  } else if (riid == IID_ISpecifyPropertyPages && !owner_->source_->pinPropertyPages().empty()) {
    *ppv = static_cast<ISpecifyPropertyPages*>(this);
  } else {
    return false;
  }
  return true;
}

HRESULT CapturePin::checkMediaType(const AM_MEDIA_TYPE& mt) const {
  auto format = videoFormatFromMediaType(mt);
  if (!format) return VFW_E_TYPE_NOT_ACCEPTED;
  return format->sameFrames(owner_->source_->currentFormat()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<AM_MEDIA_TYPE*> CapturePin::proposedTypes() const {
  std::vector<AM_MEDIA_TYPE*> types;
  if (AM_MEDIA_TYPE* mt = createVideoMediaType(owner_->source_->currentFormat()))
    types.push_back(mt);
  return types;
}

HRESULT CapturePin::completeConnect() {
  ComPtr<IMemInputPin> input;
  HRESULT hr = peer()->QueryInterface(IID_IMemInputPin, input.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return E_NOINTERFACE;
  memInput_ = input.Get();  // the connection's reference on the peer keeps it alive
  return S_OK;
}

HRESULT CapturePin::SetFormat(AM_MEDIA_TYPE* pmt) {
  return owner_->SetFormat(pmt);
}
HRESULT CapturePin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  return owner_->GetFormat(ppmt);
}
HRESULT CapturePin::GetNumberOfCapabilities(int* count, int* size) {
  return owner_->GetNumberOfCapabilities(count, size);
}
HRESULT CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* caps) {
  return owner_->GetStreamCaps(index, ppmt, caps);
}

HRESULT CapturePin::Set(REFGUID set, DWORD, void*, DWORD, void*, DWORD) {
  return set == AMPROPSETID_Pin ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

HRESULT CapturePin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD cbData,
                        DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!data && !returned) return E_POINTER;
  if (returned) *returned = sizeof(GUID);
  if (!data) return S_OK;
  if (cbData < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
  return S_OK;
}

HRESULT CapturePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (support) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

HRESULT CapturePin::GetPages(CAUUID* pages) {
  return fillPages(owner_->source_->pinPropertyPages(), pages);
}

// ---- CaptureFilter ----

CaptureFilter::CaptureFilter(std::unique_ptr<DeviceSource> source)
    : source_(std::move(source)), pin_(this) {
  installPropertyFrameDialog();  // its pages and dialogs are shown through the property frame
}

CaptureFilter::~CaptureFilter() {
  stopStreaming();
}

bool CaptureFilter::queryInterfaceExtra(REFIID riid, void** ppv) {
  if (BaseFilter::queryInterfaceExtra(riid, ppv)) return true;
  if (riid == IID_IAMStreamConfig) {
    *ppv = static_cast<IAMStreamConfig*>(this);
  } else if (riid == IID_IAMVideoProcAmp && source_->hasVideoProcAmp()) {
    *ppv = static_cast<IAMVideoProcAmp*>(this);
  } else if (riid == IID_IKsPropertySet && source_->hasKsProperties()) {
    *ppv = static_cast<IKsPropertySet*>(this);
  } else if (riid == IID_ISpecifyPropertyPages && !source_->filterPropertyPages().empty()) {
    *ppv = static_cast<ISpecifyPropertyPages*>(this);
  } else if (riid == IID_IAMVfwCaptureDialogs && source_->hasVfwDialogs()) {
    *ppv = static_cast<IAMVfwCaptureDialogs*>(this);
  } else if (riid == IID_IControlChangeNotify && source_->watchesControls()) {
    *ppv = static_cast<IControlChangeNotify*>(this);
  } else {
    return false;
  }
  return true;
}

HRESULT CaptureFilter::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  if (state() != State_Stopped) return VFW_E_NOT_STOPPED;
  auto wanted = videoFormatFromMediaType(*pmt);
  if (!wanted) return VFW_E_INVALIDMEDIATYPE;
  // The capability with the same frames gives the format; the interval is taken when it lies
  // in the capability's range.
  const int count = source_->capabilityCount();
  std::optional<VideoFormat> chosen;
  for (int i = 0; i < count && !chosen; ++i) {
    VideoCapability cap;
    if (FAILED(source_->capability(i, &cap)) || !cap.format.sameFrames(*wanted)) continue;
    chosen = cap.format;
    if (wanted->frameInterval >= cap.minFrameInterval &&
        wanted->frameInterval <= cap.maxFrameInterval && wanted->frameInterval > 0)
      chosen->frameInterval = wanted->frameInterval;
  }
  if (!chosen) return VFW_E_INVALIDMEDIATYPE;

  const VideoFormat previous = source_->currentFormat();
  HRESULT hr = source_->setFormat(*chosen);
  if (FAILED(hr)) return hr;
  if (!pin_.isConnected()) return S_OK;

  // Reconnect with the new format; when downstream refuses it, go back to the old one.
  ComPtr<IPin> peer(pin_.peer());
  pin_.Disconnect();
  peer->Disconnect();
  hr = pin_.Connect(peer.Get(), nullptr);
  if (FAILED(hr)) {
    source_->setFormat(previous);
    pin_.Connect(peer.Get(), nullptr);
    return hr;
  }
  return S_OK;
}

HRESULT CaptureFilter::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  *ppmt = createVideoMediaType(source_->currentFormat());
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureFilter::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = source_->capabilityCount();
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CaptureFilter::GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* caps) {
  if (!ppmt || !caps) return E_POINTER;
  *ppmt = nullptr;
  if (index < 0) return E_INVALIDARG;
  if (index >= source_->capabilityCount()) return S_FALSE;
  VideoCapability cap;
  HRESULT hr = source_->capability(index, &cap);
  if (FAILED(hr)) return hr;
  *ppmt = createVideoMediaType(cap.format);
  if (!*ppmt) return E_OUTOFMEMORY;
  VIDEO_STREAM_CONFIG_CAPS c = makeStreamConfigCaps(cap);
  std::memcpy(caps, &c, sizeof(c));
  return S_OK;
}

HRESULT CaptureFilter::GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                                LONG* defaultValue, LONG* capsFlags) {
  if (!min || !max || !steppingDelta || !defaultValue || !capsFlags) return E_POINTER;
  ProcAmpRange range;
  HRESULT hr = source_->procAmpRange(property, &range);
  if (FAILED(hr)) return hr;
  *min = range.min;
  *max = range.max;
  *steppingDelta = range.step;
  *defaultValue = range.defaultValue;
  *capsFlags = range.capsFlags;
  return hr;
}

HRESULT CaptureFilter::Set(LONG property, LONG value, LONG flags) {
  return source_->setProcAmp(property, value, flags);
}

HRESULT CaptureFilter::Get(LONG property, LONG* value, LONG* flags) {
  if (!value || !flags) return E_POINTER;
  return source_->getProcAmp(property, value, flags);
}

HRESULT CaptureFilter::Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD cbData) {
  return source_->setKsProperty(set, id, data, cbData);
}

HRESULT CaptureFilter::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD cbData,
                           DWORD* returned) {
  return source_->getKsProperty(set, id, data, cbData, returned);
}

HRESULT CaptureFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return source_->queryKsProperty(set, id, support);
}

HRESULT CaptureFilter::GetPages(CAUUID* pages) {
  return fillPages(source_->filterPropertyPages(), pages);
}

HRESULT CaptureFilter::HasDialog(int dialog) {
  return source_->hasVfwDialog(dialog);
}

HRESULT CaptureFilter::ShowDialog(int dialog, HWND parent) {
  if (source_->hasVfwDialog(dialog) != S_OK) return E_INVALIDARG;
  return source_->showVfwDialog(dialog, parent, static_cast<IBaseFilter*>(this));
}

HRESULT CaptureFilter::Advise(std::function<void(DWORD id)> changed, DWORD* cookie) {
  if (!changed || !cookie) return E_POINTER;
  return source_->adviseControlChanges(std::move(changed), cookie);
}

HRESULT CaptureFilter::Unadvise(DWORD cookie) {
  return source_->unadviseControlChanges(cookie);
}

// ---- streaming ----

void CaptureFilter::onStop() {
  stopStreaming();
}

HRESULT CaptureFilter::onPause(FILTER_STATE from) {
  // A live source delivers nothing while paused.
  if (from == State_Running) stopStreaming();
  return S_OK;
}

HRESULT CaptureFilter::onRun(FILTER_STATE) {
  // A thread left from an earlier run (ended by a lost device, or stopped from its own
  // callback) is joined first.
  stopStreaming();
  if (!pin_.isConnected()) return S_OK;
  // Buffers of the connection's size, made before the thread starts so the loop never
  // allocates. Two, so one can be refilled while downstream still holds the other.
  const std::size_t size = std::max<std::size_t>(source_->currentFormat().imageSize, 1);
  if (samples_.empty() || samples_[0]->capacity() != size) {
    samples_.clear();
    for (int i = 0; i < 2; ++i)
      samples_.push_back(makeComObject<MediaSample>(size));
  }
  stopRequested_.store(false, std::memory_order_release);
  {
    std::lock_guard lock(startMutex_);
    startResult_.reset();
  }
  thread_ = std::thread([this] { streamLoop(); });
  if (!source_->startFailsRun()) return S_OK;
  // The start's outcome is the run's: the source bounds its startStreaming.
  std::unique_lock lock(startMutex_);
  startTold_.wait(lock, [this] { return startResult_.has_value(); });
  return FAILED(*startResult_) ? *startResult_ : S_OK;
}

void CaptureFilter::stopStreaming() {
  if (tStreamingFilter == this) {
    // Stopped from a callback on the streaming thread itself: the loop ends when the callback
    // returns, and the next run or stop joins the thread.
    stopRequested_.store(true, std::memory_order_release);
    source_->interrupt();
    return;
  }
  if (!thread_.joinable()) return;
  ScopedSendBlock sendBlock;
  stopRequested_.store(true, std::memory_order_release);
  source_->interrupt();
  thread_.join();
}

MediaSample* CaptureFilter::freeSample() {
  for (auto& s : samples_) {
    if (s->idle()) return s.Get();
  }
  return nullptr;
}

void CaptureFilter::streamLoop() {
  tStreamingFilter = this;
  // However the loop ends (the end of the run, a failure, an exception), the source is stopped
  // before the thread ends, so a device is never left mapped and streaming until the next run.
  struct StopSource {
    DeviceSource& source;
    ~StopSource() {
      try {
        source.stopStreaming();
      } catch (...) {
        // Nothing may escape the thread; the run has ended either way.
      }
    }
  } stopSource{*source_};
  // However startStreaming ends (an exception too), onRun hears of it once.
  struct TellStart {
    CaptureFilter& filter;
    HRESULT result = E_UNEXPECTED;
    void tell() {
      std::lock_guard lock(filter.startMutex_);
      if (filter.startResult_) return;
      filter.startResult_ = result;
      filter.startTold_.notify_all();
    }
    ~TellStart() { tell(); }
  } tellStart{*this};
  try {
    HRESULT hr = source_->startStreaming();
    tellStart.result = hr;
    tellStart.tell();
    if (FAILED(hr)) {
      notifyEvent(EC_ERRORABORT, hr, 0);
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const VideoFormat format = source_->currentFormat();
    const REFERENCE_TIME interval = format.frameInterval;
    // The format cannot change while the thread runs: every sample of this run carries it,
    // each with its own capture time.
    const SampleFormatTag tag{format.width, std::abs(format.height), format.compression};
    while (!stopRequested_.load(std::memory_order_acquire)) {
      MediaSample* sample = freeSample();
      if (!sample) {
        Sleep(1);  // downstream still holds every buffer
        continue;
      }
      const FrameResult r = source_->waitFrame(sample->data(), sample->capacity());
      if (r.status == FrameStatus::kInterrupted) break;
      if (r.status == FrameStatus::kDeviceLost) {
        notifyEvent(EC_DEVICE_LOST, 0, 0);
        break;
      }
      if (r.status == FrameStatus::kError) {
        notifyEvent(EC_ERRORABORT, FAILED(r.error) ? r.error : E_FAIL, 0);
        break;
      }
      const std::size_t capacity = sample->capacity();
      sample->SetActualDataLength(LONG(std::min(r.length, capacity)));
      sample->setReportedSize(r.reportedSize < 0
                                  ? LONG(capacity)
                                  : LONG(std::min<std::size_t>(r.reportedSize, capacity)));
      const REFERENCE_TIME t = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count() /
                               100;
      sample->setTime(t, t + interval);
      SampleFormatTag stamped = tag;
      stamped.captureTime = r.captureTime > 0 ? r.captureTime : monotonicMicroseconds();
      stamped.dataLength = sample->GetActualDataLength();
      sample->setFormatTag(stamped);
      pin_.deliver(sample);
    }
  } catch (...) {
    // Nothing may escape the thread: report the failure as a graph event instead.
    notifyEvent(EC_ERRORABORT, E_UNEXPECTED, 0);
  }
}
