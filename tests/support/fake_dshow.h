// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fakes of the DirectShow objects the capture layer uses, for tests of it and of the layers above.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"

namespace fake_dshow {

// The calls the fakes of one test received, in order, as short texts ("graph.Run",
// "source.Stop", "graph.AddFilter Video Capture"). Thread-safe.
class CallLog {
 public:
  void add(std::string call);
  std::vector<std::string> calls() const;
  // The calls that begin with `prefix`, in order.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  int count(const std::string& call) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Results a test sets per call name; calls without one succeed with S_OK.
class Results {
 public:
  void set(const std::string& call, HRESULT hr) { results_[call] = hr; }
  HRESULT get(const std::string& call) const {
    auto it = results_.find(call);
    return it == results_.end() ? S_OK : it->second;
  }

 private:
  std::map<std::string, HRESULT> results_;
};

// A fake COM object that can hide its own interfaces and expose further ones implemented by
// other objects (as tear-offs do). Thread-compatible.
template <class... Interfaces>
class FakeObject : public ComObject<Interfaces...> {
 public:
  // QueryInterface for `iid` fails with E_NOINTERFACE.
  void hide(const IID& iid) { hidden_.insert(iid); }
  // QueryInterface for `iid` answers with `object`'s interface.
  void expose(const IID& iid, ComPtr<IUnknown> object) { extras_[iid] = std::move(object); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (hidden_.count(riid)) return E_NOINTERFACE;
    auto it = extras_.find(riid);
    if (it != extras_.end()) return it->second->QueryInterface(riid, ppv);
    return ComObject<Interfaces...>::QueryInterface(riid, ppv);
  }

  Results results;

 private:
  std::set<IID, GuidLess> hidden_;
  std::map<IID, ComPtr<IUnknown>, GuidLess> extras_;
};

// ---- Device enumeration ----------------------------------------------------------------

// One device as the fake system device enumerator lists it.
struct FakeDevice {
  std::optional<std::u16string> friendlyName;  // none: the bag has no "FriendlyName"
  HRESULT storageResult = S_OK;                // IMoniker::BindToStorage
  HRESULT readResult = S_OK;                   // IPropertyBag::Read
  bool readThrows = false;                     // IPropertyBag::Read raises an exception
  HRESULT bindResult = S_OK;                   // IMoniker::BindToObject
  ComPtr<IBaseFilter> filter;                  // what BindToObject hands out
};

class FakePropertyBag : public FakeObject<IPropertyBag> {
 public:
  explicit FakePropertyBag(FakeDevice device) : device_(std::move(device)) {}
  HRESULT Read(LPCOLESTR propName, VARIANT* var, IErrorLog* errorLog) override;
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  FakeDevice device_;
};

class FakeMoniker : public FakeObject<IMoniker> {
 public:
  FakeMoniker(FakeDevice device, std::shared_ptr<CallLog> log)
      : device_(std::move(device)), log_(std::move(log)) {}
  HRESULT BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;
  HRESULT BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;

 private:
  FakeDevice device_;
  std::shared_ptr<CallLog> log_;
};

class FakeEnumMoniker : public FakeObject<IEnumMoniker> {
 public:
  explicit FakeEnumMoniker(std::vector<ComPtr<IMoniker>> monikers)
      : monikers_(std::move(monikers)) {}
  HRESULT Next(ULONG celt, IMoniker** rgelt, ULONG* fetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<IMoniker>> monikers_;
  std::size_t next_ = 0;
};

// The system device enumerator. results: "CreateClassEnumerator".
class FakeDeviceEnum : public FakeObject<ICreateDevEnum> {
 public:
  explicit FakeDeviceEnum(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD flags) override;

  std::vector<FakeDevice> devices;
  // The enumerator handed out last, kept so that a test can see it was released.
  ComPtr<FakeEnumMoniker> lastEnumerator;

 private:
  std::shared_ptr<CallLog> log_;
};

// ---- Filters and pins ------------------------------------------------------------------

class FakeFilter;

// A pin of a FakeFilter. results: "ConnectedTo", "QueryPinInfo". Peers are linked by plain
// pointers; the filters that own both pins must outlive the link.
class FakePin : public FakeObject<IPin> {
 public:
  FakePin(FakeFilter* owner, PIN_DIRECTION dir, std::u16string name)
      : owner_(owner), dir_(dir), name_(std::move(name)) {}

  // Links this pin and `other` both ways.
  void connect(FakePin* other);
  FakePin* peer() const { return peer_; }
  PIN_DIRECTION direction() const { return dir_; }
  // "<filter label>.<pin name>"
  std::string label() const;

  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override {
    *dir = dir_;
    return S_OK;
  }

 private:
  FakeFilter* owner_;
  PIN_DIRECTION dir_;
  std::u16string name_;
  FakePin* peer_ = nullptr;
};

// A filter with pins. Logs "<label>.Stop", "<label>.Pause", "<label>.Run"; results: "Stop",
// "Pause", "Run", "EnumPins", "QueryFilterInfo". The graph it joined is not counted (as
// DirectShow does, to avoid a cycle).
class FakeFilter : public FakeObject<IBaseFilter> {
 public:
  FakeFilter(std::string label, std::shared_ptr<CallLog> log)
      : label_(std::move(label)), log_(std::move(log)) {}

  FakePin* addPin(PIN_DIRECTION dir, std::u16string name);
  // The first pin of a direction, or null.
  FakePin* pin(PIN_DIRECTION dir) const;
  const std::string& label() const { return label_; }
  CallLog& log() const { return *log_; }
  // The name the graph gave the filter, empty when it is in no graph.
  const std::u16string& nameInGraph() const { return name_; }
  IFilterGraph* graph() const { return graph_; }

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD, FILTER_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT FindPin(LPCOLESTR, IPin**) override { return E_NOTIMPL; }
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) override;

 private:
  std::string label_;
  std::shared_ptr<CallLog> log_;
  std::vector<ComPtr<FakePin>> pins_;
  std::u16string name_;
  IFilterGraph* graph_ = nullptr;
  FILTER_STATE state_ = State_Stopped;
};

// ---- The filter graph manager and the capture graph builder ----------------------------

// The filter graph manager with its control, event, video window and basic video interfaces.
// Logs every call as "graph.<Method>" ("graph.AddFilter Sample Grabber"); results by method
// name, and "AddFilter <name>" for one filter.
class FakeFilterGraph
    : public FakeObject<IGraphBuilder, IMediaControl, IMediaEventEx, IVideoWindow, IBasicVideo> {
 public:
  explicit FakeFilterGraph(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  ~FakeFilterGraph() override;

  // Runs inside Stop, StopWhenReady and Pause, where a real graph waits for its streaming
  // thread: a test makes it wait for a thread of its own.
  std::function<void()> onStop;

  // The filters in the graph with their names, in the order they were added.
  std::vector<std::u16string> filterNames() const;
  IBaseFilter* filterNamed(const std::u16string& name) const;

  OAHWND notifyWindow = 0;
  LONG notifyMessage = 0;
  LONG_PTR notifyInstance = -1;
  OAHWND owner = 0;
  LONG windowStyle = 0;
  LONG visible = OAFALSE;
  LONG windowLeft = -1, windowTop = -1, windowWidth = -1, windowHeight = -1;
  LONG videoWidth = 0, videoHeight = 0;
  OAFilterState state = State_Stopped;

  // IFilterGraph, IGraphBuilder
  HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** ppFilter) override;
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin* pin) override;
  HRESULT Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  HRESULT Render(IPin*) override { return E_NOTIMPL; }
  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG, OAFilterState* s) override {
    *s = state;
    return S_OK;
  }
  HRESULT StopWhenReady() override;
  // IMediaEvent, IMediaEventEx
  HRESULT GetEvent(LONG*, LONG_PTR*, LONG_PTR*, LONG) override { return E_NOTIMPL; }
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instanceData) override;
  // IVideoWindow
  HRESULT put_Owner(OAHWND o) override;
  HRESULT get_Owner(OAHWND* o) override {
    *o = owner;
    return S_OK;
  }
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT get_WindowStyle(LONG* style) override {
    *style = windowStyle;
    return S_OK;
  }
  HRESULT put_Visible(LONG v) override;
  HRESULT get_Visible(LONG* v) override {
    *v = visible;
    return S_OK;
  }
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  // IBasicVideo
  HRESULT GetVideoSize(LONG* width, LONG* height) override;

 private:
  HRESULT logged(const std::string& method);
  std::shared_ptr<CallLog> log_;
  std::vector<std::pair<std::u16string, ComPtr<IBaseFilter>>> filters_;
};

// The capture graph builder. RenderStream connects the first output pin of the source to the
// first input pin of the intermediate filter, and that filter's first output pin to the sink's
// first input pin (FakeFilters only). FindInterface answers from `interfaces`, for the filter
// given. Logs "builder.<Method>"; results by method name.
class FakeCaptureGraphBuilder : public FakeObject<ICaptureGraphBuilder2> {
 public:
  explicit FakeCaptureGraphBuilder(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  // What FindInterface hands out per interface identifier.
  std::map<IID, ComPtr<IUnknown>, GuidLess> interfaces;
  bool renderThrows = false;
  // FindInterface answers S_OK without handing out an interface.
  bool succeedsWithNothing = false;

  IGraphBuilder* graph = nullptr;  // the graph given to SetFiltergraph (not counted)
  struct RenderCall {
    GUID category{};
    GUID type{};
    IUnknown* source = nullptr;
    IBaseFilter* intermediate = nullptr;
    IBaseFilter* sink = nullptr;
  };
  std::vector<RenderCall> renderCalls;
  struct FindCall {
    GUID category{};
    GUID type{};
    IBaseFilter* filter = nullptr;
    IID iid{};
  };
  std::vector<FindCall> findCalls;

  HRESULT SetFiltergraph(IGraphBuilder* g) override;
  HRESULT GetFiltergraph(IGraphBuilder**) override { return E_NOTIMPL; }
  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                       IBaseFilter* intermediate, IBaseFilter* sink) override;
  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                        void** ppv) override;

 private:
  std::shared_ptr<CallLog> log_;
};

// ---- Device interfaces -----------------------------------------------------------------

// One capability of a FakeStreamConfig.
struct FakeCap {
  LONG width = 0;
  LONG height = 0;
  GUID subtype = MEDIASUBTYPE_YUY2;
  ULONG sampleSize = 0;
  HRESULT result = S_OK;  // GetStreamCaps for this index
  // Frame intervals in 100 ns (0: not given): the capability's shortest and longest, and the
  // media type's AvgTimePerFrame.
  REFERENCE_TIME minFrameInterval = 0;
  REFERENCE_TIME maxFrameInterval = 0;
  REFERENCE_TIME avgTimePerFrame = 0;
};

// The capture pin's stream configuration. GetStreamCaps and GetFormat hand out media types with
// a VIDEOINFOHEADER block, allocated as DirectShow does. Logs "config.<Method>" (with the
// index for GetStreamCaps, "config.SetFormat WxH"); results by method name.
class FakeStreamConfig : public FakeObject<IAMStreamConfig> {
 public:
  explicit FakeStreamConfig(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  std::vector<FakeCap> caps;
  // The current format GetFormat reports.
  GUID formatType = FORMAT_VideoInfo;
  LONG biWidth = 0;
  LONG biHeight = 0;
  DWORD biCompression = 0;
  ULONG formatBlockSize = sizeof(VIDEOINFOHEADER);
  // The index of the capability last applied with SetFormat, or -1.
  int appliedCap = -1;
  // The capability structure's size GetNumberOfCapabilities reports; GetStreamCaps writes that
  // many bytes (a larger one past the end of a VIDEO_STREAM_CONFIG_CAPS).
  int capsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);

  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* caps) override;

  // A media type as GetStreamCaps hands it out, for tests that need one.
  static AM_MEDIA_TYPE* NewMediaType(const GUID& subtype, LONG width, LONG height,
                                     ULONG sampleSize);

 private:
  std::shared_ptr<CallLog> log_;
};

// The video processing amplifier. An unknown property answers E_PROP_ID_UNSUPPORTED.
class FakeProcAmp : public FakeObject<IAMVideoProcAmp> {
 public:
  struct Property {
    LONG min = 0, max = 0, step = 1, def = 0, capsFlags = VideoProcAmp_Flags_Manual;
    LONG value = 0, flags = VideoProcAmp_Flags_Manual;
    HRESULT rangeResult = S_OK, getResult = S_OK, setResult = S_OK;
  };
  struct SetCall {
    LONG property, value, flags;
    bool operator==(const SetCall&) const = default;
  };

  std::map<LONG, Property> properties;
  std::vector<SetCall> sets;

  HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta, LONG* defaultValue,
                   LONG* capsFlags) override;
  HRESULT Set(LONG property, LONG value, LONG flags) override;
  HRESULT Get(LONG property, LONG* value, LONG* flags) override;
};

// Kernel-streaming properties: records the arguments of the last Get and Set; Get copies
// `data` into the caller's buffer. results: "Get", "Set".
class FakeKsPropertySet : public FakeObject<IKsPropertySet> {
 public:
  struct Call {
    GUID propSet{};
    DWORD propId = 0;
    void* instanceData = nullptr;
    DWORD cbInstanceData = 0;
    void* propData = nullptr;
    DWORD cbPropData = 0;
    DWORD* cbReturned = nullptr;
  };
  std::vector<BYTE> data;
  std::optional<Call> lastGet, lastSet;

  HRESULT Set(REFGUID propSet, DWORD propId, void* instanceData, DWORD cbInstanceData,
              void* propData, DWORD cbPropData) override;
  HRESULT Get(REFGUID propSet, DWORD propId, void* instanceData, DWORD cbInstanceData,
              void* propData, DWORD cbPropData, DWORD* cbReturned) override;
  HRESULT QuerySupported(REFGUID, DWORD, DWORD* support) override;
};

// Property pages of an object: GetPages hands out `pages` in task memory. results: "GetPages".
class FakePropertyPages : public FakeObject<ISpecifyPropertyPages> {
 public:
  std::vector<CLSID> pages;
  HRESULT GetPages(CAUUID* out) override;
};

// The video-for-Windows dialogs. results: "HasDialog", "ShowDialog"; records the calls.
class FakeVfwDialogs : public FakeObject<IAMVfwCaptureDialogs> {
 public:
  std::vector<int> hasDialogCalls;
  struct ShowCall {
    int dialog;
    HWND parent;
  };
  std::vector<ShowCall> showCalls;

  HRESULT HasDialog(int dialog) override;
  HRESULT ShowDialog(int dialog, HWND parent) override;
};

// ---- Samples and the grabber -----------------------------------------------------------

// A media sample over its own buffer. `size` is what GetSize reports; results: "GetPointer".
class FakeMediaSample : public FakeObject<IMediaSample> {
 public:
  explicit FakeMediaSample(std::size_t bytes) : buffer(bytes), size(static_cast<LONG>(bytes)) {}

  std::vector<BYTE> buffer;
  LONG size;
  LONG actualLength = 0;
  SampleFormatTag formatTag;  // unknown unless a test sets it

  HRESULT GetPointer(BYTE** p) override;
  LONG GetSize() override { return size; }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  LONG GetActualDataLength() override { return actualLength; }
  HRESULT SetActualDataLength(LONG length) override {
    actualLength = length;
    return S_OK;
  }
  SampleFormatTag GetFormatTag() override { return formatTag; }
};

// The grabber's control interface. Thread-compatible: a test delivers samples from the thread
// that sets the callback. results: "GetCurrentBuffer".
class FakeSampleGrabber : public FakeObject<ISampleGrabber> {
 public:
  explicit FakeSampleGrabber(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  std::optional<BOOL> bufferSamples;
  std::optional<AM_MEDIA_TYPE> mediaType;  // major type and subtype as set (no format block)
  ComPtr<ISampleGrabberCB> callback;
  LONG whichMethod = -1;
  std::vector<BYTE> currentBuffer;  // what GetCurrentBuffer copies out

  // Hands a sample to the callback the way the grabber does: SampleCB for method 0, BufferCB
  // (with the sample's pointer and size) for method 1.
  HRESULT deliver(IMediaSample* sample);

  HRESULT SetOneShot(BOOL) override { return S_OK; }
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT SetBufferSamples(BOOL bufferThem) override;
  HRESULT GetCurrentBuffer(LONG* bufferSize, LONG* buffer) override;
  HRESULT GetCurrentSample(IMediaSample**) override { return E_NOTIMPL; }
  HRESULT SetCallback(ISampleGrabberCB* cb, LONG which) override;

 private:
  std::shared_ptr<CallLog> log_;
};

// ---- Installing fakes ------------------------------------------------------------------

// Makes CoCreateInstance of a class answer with one object (queried for the identifier asked)
// or fail with a code, for the length of a scope.
class ScopedFakeClass {
 public:
  ScopedFakeClass(const CLSID& clsid, ComPtr<IUnknown> object);
  ScopedFakeClass(const CLSID& clsid, HRESULT failure);

 private:
  ScopedClassOverride override_;
};

// Everything a capture graph object meets, installed for the length of a scope: a filter graph,
// a sample grabber filter with its control, a null renderer, a capture graph builder, and a
// system device enumerator listing `devices`. By default one device "Fake Camera" whose filter
// `source` exposes a stream configuration (found through the builder), an amplifier and a
// kernel-streaming property set. A class whose entry in `createFailures` is set fails to be
// created with that code. Not movable: the class factories refer to it.
class FakeCaptureRig {
 public:
  FakeCaptureRig();
  ~FakeCaptureRig();
  FakeCaptureRig(const FakeCaptureRig&) = delete;
  FakeCaptureRig& operator=(const FakeCaptureRig&) = delete;

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  ComPtr<FakeFilterGraph> graph;
  ComPtr<FakeFilter> grabberFilter;
  ComPtr<FakeSampleGrabber> grabber;
  ComPtr<FakeFilter> nullRenderer;
  ComPtr<FakeCaptureGraphBuilder> builder;
  ComPtr<FakeFilter> source;
  ComPtr<FakeStreamConfig> streamConfig;
  ComPtr<FakeProcAmp> procAmp;
  ComPtr<FakeKsPropertySet> ksPropertySet;
  ComPtr<FakeDeviceEnum> deviceEnum;

  std::map<CLSID, HRESULT, GuidLess> createFailures;

 private:
  std::vector<std::unique_ptr<ScopedClassOverride>> overrides_;
};

}  // namespace fake_dshow
