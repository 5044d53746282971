// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fakes of the DirectShow objects the capture layer uses.
#include "tests/support/fake_dshow.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fake_dshow {

namespace {

// Each code unit at 0x80 or above becomes one '?', so the texts built from it are pure ASCII. A
// surrogate pair gives two question marks, and names that differ only in such characters look
// alike in the log.
std::string narrow(const std::u16string& s) {
  std::string r;
  for (char16_t c : s)
    r += c < 0x80 ? static_cast<char>(c) : '?';
  return r;
}

// Asks the object itself for the interface, so what a test hid or exposed on a fake takes effect
// here too. A null object answers E_NOINTERFACE.
template <class T>
HRESULT handOut(T* object, REFIID riid, void** ppv) {
  if (!object) return E_NOINTERFACE;
  return object->QueryInterface(riid, ppv);
}

// Gives null for a null pointer, for an object that answers no IBaseFilter, and for a filter that
// is no FakeFilter. The result is borrowed: the local ComPtr drops its reference on return, so
// someone else must keep the filter alive while it is used.
FakeFilter* asFakeFilter(IUnknown* unknown) {
  if (!unknown) return nullptr;
  ComPtr<IBaseFilter> filter;
  if (unknown->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()) != S_OK)
    return nullptr;
  return dynamic_cast<FakeFilter*>(filter.Get());
}

}  // namespace

// ---- CallLog ---------------------------------------------------------------------------

void CallLog::add(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released, so the caller gets a snapshot that later calls
  // do not change.
  return calls_;
}

std::vector<std::string> CallLog::callsStartingWith(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> r;
  // Searching backwards from position 0 can only match at the very start. The prefix "graph.Stop"
  // therefore also picks up "graph.StopWhenReady".
  for (const std::string& c : calls_)
    if (c.rfind(prefix, 0) == 0) r.push_back(c);
  return r;
}

// Compares whole texts, unlike callsStartingWith: "graph.Stop" does not count
// "graph.StopWhenReady".
int CallLog::count(const std::string& call) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// ---- Device enumeration ----------------------------------------------------------------

HRESULT FakePropertyBag::Read(LPCOLESTR propName, VARIANT* var, IErrorLog*) {
  // The exception comes before the set result, and both come before the name check, so either
  // applies whatever property is asked for.
  if (device_.readThrows) throw std::runtime_error("property bag read failed");
  if (device_.readResult != S_OK) return device_.readResult;
  // A device without a name answers just as an unknown property does.
  if (std::u16string(propName) != u"FriendlyName" || !device_.friendlyName) return E_INVALIDARG;
  var->vt = VT_BSTR;
  var->bstrVal = *device_.friendlyName;
  return S_OK;
}

HRESULT FakeMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
  // Logged before the set result is looked at, so failed bindings show up as well.
  log_->add("moniker.BindToObject " + narrow(device_.friendlyName.value_or(u"")));
  *ppv = nullptr;
  // Success codes other than S_OK also end here, with *ppv left null.
  if (device_.bindResult != S_OK) return device_.bindResult;
  return handOut(device_.filter.Get(), riid, ppv);
}

HRESULT FakeMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (device_.storageResult != S_OK) return device_.storageResult;
  // The bag gets its own copy of the device. The temporary pointer lets go at the end of the
  // statement, so the reference taken by QueryInterface is the one that keeps the bag alive.
  return makeComObject<FakePropertyBag>(device_)->QueryInterface(riid, ppv);
}

// Hands out up to celt monikers from the current position and moves it on. With three monikers and
// celt 2, the first call gives two and S_OK, the second gives one and S_FALSE, and a third gives
// none and S_FALSE.
HRESULT FakeEnumMoniker::Next(ULONG celt, IMoniker** rgelt, ULONG* fetched) {
  ULONG n = 0;
  while (n < celt && next_ < monikers_.size()) {
    // The vector keeps its own reference, so each pointer handed out needs another one, which the
    // caller releases.
    rgelt[n] = monikers_[next_++].Get();
    rgelt[n++]->AddRef();
  }
  if (fetched) *fetched = n;
  return n == celt ? S_OK : S_FALSE;
}

HRESULT FakeEnumMoniker::Skip(ULONG celt) {
  // Stops at the end of the list, and answers S_OK even when fewer than celt were left.
  next_ = std::min(monikers_.size(), next_ + celt);
  return S_OK;
}

HRESULT FakeDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum,
                                              DWORD flags) {
  log_->add("devenum.CreateClassEnumerator" +
            std::string(category == CLSID_VideoInputDeviceCategory ? " video" : " other") +
            " flags=" + std::to_string(flags));
  *ppEnum = nullptr;
  HRESULT hr = results.get("CreateClassEnumerator");
  if (hr != S_OK) return hr;
  if (devices.empty()) return S_FALSE;  // an empty category hands out no enumerator
  // Each moniker holds a copy of its device, so changing `devices` later does not affect an
  // enumerator already handed out.
  std::vector<ComPtr<IMoniker>> monikers;
  for (const FakeDevice& d : devices)
    monikers.push_back(ComPtr<IMoniker>(makeComObject<FakeMoniker>(d, log_).Get()));
  // This member holds one reference and the caller gets a second through AddRef. Once the caller
  // has released its own, only this one is left.
  lastEnumerator = makeComObject<FakeEnumMoniker>(std::move(monikers));
  *ppEnum = lastEnumerator.Get();
  (*ppEnum)->AddRef();
  return S_OK;
}

// ---- Pins and filters ------------------------------------------------------------------

void FakePin::connect(FakePin* other) {
  peer_ = other;
  other->peer_ = this;
}

std::string FakePin::label() const {
  return owner_->label() + "." + narrow(name_);
}

// Logged even when there is no link, in which case the answer is S_FALSE. Undoing a link on both
// sides takes one call on each pin.
HRESULT FakePin::Disconnect() {
  owner_->log().add("pin.Disconnect " + label());
  if (!peer_) return S_FALSE;
  peer_ = nullptr;  // only this side, as DirectShow pins do
  return S_OK;
}

HRESULT FakePin::ConnectedTo(IPin** pin) {
  *pin = nullptr;
  // Checked before the link, so a test can make a connected pin fail. Any code but S_OK returns
  // with *pin null.
  HRESULT hr = results.get("ConnectedTo");
  if (hr != S_OK) return hr;
  if (!peer_) return VFW_E_NOT_CONNECTED;
  *pin = peer_;
  peer_->AddRef();
  return S_OK;
}

HRESULT FakePin::QueryPinInfo(PIN_INFO* info) {
  HRESULT hr = results.get("QueryPinInfo");
  if (hr != S_OK) return hr;
  // The filter pointer carries a reference that the caller must release. When a result other than
  // S_OK is set, none of the structure is written.
  info->pFilter = owner_;
  owner_->AddRef();
  info->dir = dir_;
  // Leaves one place for the terminator: in an array of N units at most N - 1 are copied, and a
  // longer name is cut off.
  std::size_t n = std::min(name_.size(), std::size(info->achName) - 1);
  std::copy_n(name_.begin(), n, info->achName);
  info->achName[n] = 0;
  return S_OK;
}

// The filter owns the pin and the returned pointer is borrowed. It stays valid when more pins are
// added, since a growing vector moves the ComPtrs and not the pins. The pin refers back to the
// filter without a reference, which avoids a cycle.
FakePin* FakeFilter::addPin(PIN_DIRECTION dir, std::u16string name) {
  pins_.push_back(makeComObject<FakePin>(this, dir, std::move(name)));
  return pins_.back().Get();
}

// With several pins of one direction, the order of the addPin calls decides which one is found.
FakePin* FakeFilter::pin(PIN_DIRECTION dir) const {
  for (const ComPtr<FakePin>& p : pins_)
    if (p->direction() == dir) return p.Get();
  return nullptr;
}

// The state changes even when the set result is a failure; Pause and Run do the same.
// FakeFilterGraph differs: its Run and Pause change state only on success.
HRESULT FakeFilter::Stop() {
  log_->add(label_ + ".Stop");
  state_ = State_Stopped;
  return results.get("Stop");
}

HRESULT FakeFilter::Pause() {
  log_->add(label_ + ".Pause");
  state_ = State_Paused;
  return results.get("Pause");
}

HRESULT FakeFilter::Run(REFERENCE_TIME tStart) {
  // The start time is part of the text, so an exact count must include it, as in "source.Run 0".
  log_->add(label_ + ".Run " + std::to_string(tStart));
  state_ = State_Running;
  return results.get("Run");
}

namespace {

// Walks a fixed list of pins and holds a reference to each. Pins added to the filter after
// EnumPins do not appear in it.
class FakeEnumPins : public FakeObject<IEnumPins> {
 public:
  explicit FakeEnumPins(std::vector<ComPtr<IPin>> pins) : pins_(std::move(pins)) {}
  // Answers S_OK only when all cPins were delivered. For a filter with two pins, asking for one at
  // a time gives S_OK, S_OK and then S_FALSE with a count of 0.
  HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* fetched) override {
    ULONG n = 0;
    while (n < cPins && next_ < pins_.size()) {
      ppPins[n] = pins_[next_++].Get();
      ppPins[n++]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == cPins ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG c) override {
    next_ = std::min(pins_.size(), next_ + c);
    return S_OK;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<IPin>> pins_;
  std::size_t next_ = 0;
};

}  // namespace

HRESULT FakeFilter::EnumPins(IEnumPins** ppEnum) {
  *ppEnum = nullptr;
  HRESULT hr = results.get("EnumPins");
  if (hr != S_OK) return hr;
  // The enumerator takes IPin pointers, so the list is rebuilt with references of its own. Detach
  // then passes the enumerator's sole reference to the caller, which is why no AddRef follows.
  std::vector<ComPtr<IPin>> pins;
  for (const ComPtr<FakePin>& p : pins_)
    pins.push_back(ComPtr<IPin>(p.Get()));
  *ppEnum = makeComObject<FakeEnumPins>(std::move(pins)).Detach();
  return S_OK;
}

HRESULT FakeFilter::QueryFilterInfo(FILTER_INFO* info) {
  HRESULT hr = results.get("QueryFilterInfo");
  if (hr != S_OK) return hr;
  std::size_t n = std::min(name_.size(), std::size(info->achName) - 1);
  std::copy_n(name_.begin(), n, info->achName);
  info->achName[n] = 0;
  // A filter outside a graph reports null here. Otherwise the caller receives a reference and has
  // to release it.
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

// Leaving a graph is the same call with two nulls. The name is tested because a string cannot be
// built from a null pointer.
HRESULT FakeFilter::JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) {
  graph_ = graph;
  name_ = name ? std::u16string(name) : std::u16string();
  return S_OK;
}

// ---- FakeFilterGraph -------------------------------------------------------------------

FakeFilterGraph::~FakeFilterGraph() {
  // Filters can outlive the graph when a test still holds them. Their graph pointer is not
  // counted, so it would dangle unless it were cleared here.
  for (auto& f : filters_)
    f.second->JoinFilterGraph(nullptr, nullptr);
}

// The same text serves as log entry and result key: "AddFilter Sample Grabber" is logged as
// "graph.AddFilter Sample Grabber" and looked up without the "graph." prefix.
HRESULT FakeFilterGraph::logged(const std::string& method) {
  log_->add("graph." + method);
  return results.get(method);
}

std::vector<std::u16string> FakeFilterGraph::filterNames() const {
  std::vector<std::u16string> names;
  for (const auto& f : filters_)
    names.push_back(f.first);
  return names;
}

// The pointer is borrowed; FindFilterByName adds the reference for its caller. Names need not be
// unique, and the filter added first wins.
IBaseFilter* FakeFilterGraph::filterNamed(const std::u16string& name) const {
  for (const auto& f : filters_)
    if (f.first == name) return f.second.Get();
  return nullptr;
}

HRESULT FakeFilterGraph::AddFilter(IBaseFilter* filter, LPCOLESTR name) {
  std::u16string n = name ? name : u"";
  HRESULT hr = logged("AddFilter " + narrow(n));
  // The result for this one name goes first, and the general "AddFilter" entry is consulted only
  // when the former is S_OK.
  if (hr == S_OK) hr = results.get("AddFilter");
  // Only failures stop here. A success code such as S_FALSE still adds the filter and is passed on
  // to the caller.
  if (FAILED(hr)) return hr;
  if (!filter) return E_POINTER;
  filters_.emplace_back(n, ComPtr<IBaseFilter>(filter));
  filter->JoinFilterGraph(this, n.c_str());
  return hr;
}

HRESULT FakeFilterGraph::RemoveFilter(IBaseFilter* filter) {
  FakeFilter* fake = asFakeFilter(filter);
  HRESULT hr = logged("RemoveFilter " + (fake ? fake->label() : std::string("?")));
  auto it = std::find_if(filters_.begin(), filters_.end(),
                         [&](const auto& f) { return f.second.Get() == filter; });
  // An unknown filter gives this code whatever result was set. A known one is removed even when
  // the set result is a failure, which is then returned.
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  // Has to come before the erase, which may drop the last reference and destroy the filter.
  filter->JoinFilterGraph(nullptr, nullptr);
  filters_.erase(it);
  return hr;
}

HRESULT FakeFilterGraph::FindFilterByName(LPCOLESTR name, IBaseFilter** ppFilter) {
  *ppFilter = filterNamed(name);
  if (!*ppFilter) return VFW_E_NOT_FOUND;
  (*ppFilter)->AddRef();
  return S_OK;
}

HRESULT FakeFilterGraph::Disconnect(IPin* pin) {
  auto* fake = dynamic_cast<FakePin*>(pin);
  HRESULT hr = logged("Disconnect " + (fake ? fake->label() : std::string("?")));
  if (!pin) return E_POINTER;
  // Clears only this pin's side, and its own answer is dropped: an unconnected pin still yields
  // the graph's result. A FakePin leaves two entries, for example "graph.Disconnect
  // source.Capture" and then "pin.Disconnect source.Capture".
  pin->Disconnect();
  return hr;
}

HRESULT FakeFilterGraph::Run() {
  HRESULT hr = logged("Run");
  // After a failure the previous state stays, so a test can tell a graph that never started.
  if (SUCCEEDED(hr)) state = State_Running;
  return hr;
}

HRESULT FakeFilterGraph::Pause() {
  HRESULT hr = logged("Pause");
  // Called after logging but before the state changes, so a thread waited for here still finds the
  // old state. It also runs when the set result is a failure.
  if (onStop) onStop();
  if (SUCCEEDED(hr)) state = State_Paused;
  return hr;
}

HRESULT FakeFilterGraph::Stop() {
  HRESULT hr = logged("Stop");
  if (onStop) onStop();
  // Unlike Run and Pause, the graph counts as stopped even when a failure is returned.
  state = State_Stopped;
  return hr;
}

HRESULT FakeFilterGraph::StopWhenReady() {
  HRESULT hr = logged("StopWhenReady");
  if (onStop) onStop();
  state = State_Stopped;
  return hr;
}

HRESULT FakeFilterGraph::SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instanceData) {
  HRESULT hr = logged("SetNotifyWindow");
  // The arguments are recorded whether or not the set result is a failure, whereas put_Owner,
  // put_WindowStyle and put_Visible keep theirs only on success.
  notifyWindow = hwnd;
  notifyMessage = msg;
  notifyInstance = instanceData;
  return hr;
}

HRESULT FakeFilterGraph::put_Owner(OAHWND o) {
  HRESULT hr = logged("put_Owner");
  if (SUCCEEDED(hr)) owner = o;
  return hr;
}

HRESULT FakeFilterGraph::put_WindowStyle(LONG style) {
  HRESULT hr = logged("put_WindowStyle");
  if (SUCCEEDED(hr)) windowStyle = style;
  return hr;
}

HRESULT FakeFilterGraph::put_Visible(LONG v) {
  HRESULT hr = logged("put_Visible");
  if (SUCCEEDED(hr)) visible = v;
  return hr;
}

HRESULT FakeFilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  HRESULT hr = logged("SetWindowPosition");
  // Stored before the result is returned, so a failing call changes the recorded position too.
  windowLeft = left;
  windowTop = top;
  windowWidth = width;
  windowHeight = height;
  return hr;
}

// Leaves no log entry and uses no set result. Until SetWindowPosition is called, all four values
// are -1.
HRESULT FakeFilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  *left = windowLeft;
  *top = windowTop;
  *width = windowWidth;
  *height = windowHeight;
  return S_OK;
}

HRESULT FakeFilterGraph::GetVideoSize(LONG* width, LONG* height) {
  // The size is written even when this is a failure, so a caller has to go by the code and not by
  // the values.
  HRESULT hr = logged("GetVideoSize");
  *width = videoWidth;
  *height = videoHeight;
  return hr;
}

// ---- FakeCaptureGraphBuilder -----------------------------------------------------------

HRESULT FakeCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* g) {
  log_->add("builder.SetFiltergraph");
  graph = g;
  return results.get("SetFiltergraph");
}

HRESULT FakeCaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type,
                                              IUnknown* source, IBaseFilter* intermediate,
                                              IBaseFilter* sink) {
  log_->add("builder.RenderStream");
  // Recorded before the exception and the failure, so a test can examine attempts that did not
  // succeed. A null category or type is kept as GUID_NULL, and the object pointers are not
  // counted.
  renderCalls.push_back(
      {category ? *category : GUID_NULL, type ? *type : GUID_NULL, source, intermediate, sink});
  if (renderThrows) throw std::runtime_error("render failed");
  HRESULT hr = results.get("RenderStream");
  if (FAILED(hr)) return hr;
  FakeFilter* from = asFakeFilter(source);
  FakeFilter* middle = asFakeFilter(intermediate);
  FakeFilter* to = asFakeFilter(sink);
  // Each link is made on its own: a missing filter or pin skips that link without changing the
  // result. With the rig's filters, "source.Capture" is joined to "grabber.Input", and
  // "grabber.Output" to "renderer.In".
  if (from && middle && from->pin(PINDIR_OUTPUT) && middle->pin(PINDIR_INPUT))
    from->pin(PINDIR_OUTPUT)->connect(middle->pin(PINDIR_INPUT));
  if (middle && to && middle->pin(PINDIR_OUTPUT) && to->pin(PINDIR_INPUT))
    middle->pin(PINDIR_OUTPUT)->connect(to->pin(PINDIR_INPUT));
  return hr;
}

HRESULT FakeCaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type,
                                               IBaseFilter* filter, REFIID riid, void** ppv) {
  log_->add("builder.FindInterface");
  findCalls.push_back({category ? *category : GUID_NULL, type ? *type : GUID_NULL, filter, riid});
  *ppv = nullptr;
  HRESULT hr = results.get("FindInterface");
  // In both cases *ppv stays null, so with succeedsWithNothing the caller sees S_OK and no
  // interface.
  if (hr != S_OK || succeedsWithNothing) return hr;
  // The lookup goes by riid alone; category, type and filter are only recorded.
  auto it = interfaces.find(riid);
  if (it == interfaces.end()) return E_NOINTERFACE;
  return it->second->QueryInterface(riid, ppv);
}

// ---- FakeStreamConfig ------------------------------------------------------------------

AM_MEDIA_TYPE* FakeStreamConfig::NewMediaType(const GUID& subtype, LONG width, LONG height,
                                              ULONG sampleSize) {
  // Two blocks of task memory pass to the caller, who must free pbFormat before the structure that
  // points to it.
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = subtype;
  mt->bFixedSizeSamples = TRUE;
  mt->lSampleSize = sampleSize;
  mt->formattype = FORMAT_VideoInfo;
  mt->cbFormat = sizeof(VIDEOINFOHEADER);
  mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  // Subtypes made from a FOURCC carry that code in Data1: for YUY2 it is 0x32595559, the same
  // value as MAKEFOURCC('Y', 'U', 'Y', '2'). RGB24 is no such subtype and needs BI_RGB.
  vih.bmiHeader.biCompression = subtype == MEDIASUBTYPE_RGB24 ? BI_RGB : subtype.Data1;
  std::memcpy(mt->pbFormat, &vih, sizeof vih);
  return mt;
}

HRESULT FakeStreamConfig::SetFormat(AM_MEDIA_TYPE* pmt) {
  std::string what = "?";
  const VIDEOINFOHEADER* vih = nullptr;
  // The size check must precede the cast, since a shorter block would be read past its end. If the
  // check fails, the log shows "?" and the format is refused further down.
  if (pmt && pmt->formattype == FORMAT_VideoInfo && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    what = std::to_string(vih->bmiHeader.biWidth) + "x" + std::to_string(vih->bmiHeader.biHeight);
  }
  log_->add("config.SetFormat " + what);
  HRESULT hr = results.get("SetFormat");
  if (FAILED(hr)) return hr;
  if (!vih) return VFW_E_INVALIDMEDIATYPE;
  // The first capability with the same width, height and subtype wins. The height is compared with
  // its sign, so -480 does not match 480. Without a match the current format and appliedCap stay
  // as they were.
  for (std::size_t i = 0; i < caps.size(); ++i) {
    if (caps[i].width == vih->bmiHeader.biWidth && caps[i].height == vih->bmiHeader.biHeight &&
        caps[i].subtype == pmt->subtype) {
      appliedCap = static_cast<int>(i);
      biWidth = caps[i].width;
      biHeight = caps[i].height;
      // Taken from the caller's block, because a capability stores only a subtype.
      biCompression = vih->bmiHeader.biCompression;
      return hr;
    }
  }
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT FakeStreamConfig::GetFormat(AM_MEDIA_TYPE** ppmt) {
  log_->add("config.GetFormat");
  *ppmt = nullptr;
  HRESULT hr = results.get("GetFormat");
  if (FAILED(hr)) return hr;
  // The subtype is YUY2 whatever format is current. The compression, format type and claimed block
  // size are then overwritten from the fields, so a test can combine them freely.
  AM_MEDIA_TYPE* mt = NewMediaType(MEDIASUBTYPE_YUY2, biWidth, biHeight, 0);
  reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biCompression = biCompression;
  mt->formattype = formatType;
  mt->cbFormat = formatBlockSize;  // may claim less than the block holds
  *ppmt = mt;
  return hr;
}

HRESULT FakeStreamConfig::GetNumberOfCapabilities(int* count, int* size) {
  log_->add("config.GetNumberOfCapabilities");
  *count = static_cast<int>(caps.size());
  *size = capsSize;
  return results.get("GetNumberOfCapabilities");
}

HRESULT FakeStreamConfig::GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* capsOut) {
  log_->add("config.GetStreamCaps " + std::to_string(index));
  *ppmt = nullptr;
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= caps.size()) return E_INVALIDARG;
  const FakeCap& c = caps[index];
  // The result comes from the capability itself, so one index can fail while the others work.
  if (FAILED(c.result)) return c.result;
  VIDEO_STREAM_CONFIG_CAPS scc{};
  scc.guid = FORMAT_VideoInfo;
  scc.InputSize = SIZE{c.width, c.height};
  scc.MinOutputSize = scc.MaxOutputSize = scc.InputSize;
  scc.MinFrameInterval = c.minFrameInterval;
  scc.MaxFrameInterval = c.maxFrameInterval;
  // The caller's buffer must hold capsSize bytes. A smaller capsSize cuts the structure off; with
  // one 8 bytes larger, the whole structure is copied and the 8 bytes behind it are filled with a
  // pattern.
  std::memcpy(capsOut, &scc, std::min<std::size_t>(sizeof scc, std::size_t(capsSize)));
  if (std::size_t(capsSize) > sizeof scc)
    std::memset(capsOut + sizeof scc, 0xAB, std::size_t(capsSize) - sizeof scc);
  *ppmt = NewMediaType(c.subtype, c.width, c.height, c.sampleSize);
  // NewMediaType leaves the frame time at zero, so it is added afterwards.
  reinterpret_cast<VIDEOINFOHEADER*>((*ppmt)->pbFormat)->AvgTimePerFrame = c.avgTimePerFrame;
  return c.result;
}

// ---- Device interfaces -----------------------------------------------------------------

HRESULT FakeProcAmp::GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                              LONG* defaultValue, LONG* capsFlags) {
  auto it = properties.find(property);
  if (it == properties.end()) return E_PROP_ID_UNSUPPORTED;
  const Property& p = it->second;
  *min = p.min;
  *max = p.max;
  *steppingDelta = p.step;
  *defaultValue = p.def;
  *capsFlags = p.capsFlags;
  // The outputs are already filled in at this point, even if this code is a failure.
  return p.rangeResult;
}

HRESULT FakeProcAmp::Set(LONG property, LONG value, LONG flags) {
  // Recorded first, so calls for unknown properties and calls that fail are listed too.
  sets.push_back({property, value, flags});
  auto it = properties.find(property);
  if (it == properties.end()) return E_PROP_ID_UNSUPPORTED;
  if (FAILED(it->second.setResult)) return it->second.setResult;
  // The value is stored as given, without comparing it with min, max or step. After a failure the
  // old value and flags remain.
  it->second.value = value;
  it->second.flags = flags;
  return it->second.setResult;
}

HRESULT FakeProcAmp::Get(LONG property, LONG* value, LONG* flags) {
  auto it = properties.find(property);
  if (it == properties.end()) return E_PROP_ID_UNSUPPORTED;
  *value = it->second.value;
  *flags = it->second.flags;
  return it->second.getResult;
}

HRESULT FakeKsPropertySet::Set(REFGUID propSet, DWORD propId, void* instanceData,
                               DWORD cbInstanceData, void* propData, DWORD cbPropData) {
  // Keeps the pointers and not the bytes behind them, so a test may follow them only while the
  // caller's buffers exist.
  lastSet = Call{propSet, propId, instanceData, cbInstanceData, propData, cbPropData, nullptr};
  return results.get("Set");
}

HRESULT FakeKsPropertySet::Get(REFGUID propSet, DWORD propId, void* instanceData,
                               DWORD cbInstanceData, void* propData, DWORD cbPropData,
                               DWORD* cbReturned) {
  lastGet = Call{propSet, propId, instanceData, cbInstanceData, propData, cbPropData, cbReturned};
  HRESULT hr = results.get("Get");
  if (FAILED(hr)) return hr;
  // The smaller of the two sizes counts: a 4-byte buffer with 10 bytes of data receives 4, and 4
  // is reported with the usual result and no error.
  DWORD n = std::min<DWORD>(cbPropData, static_cast<DWORD>(data.size()));
  // With nothing to copy, either pointer may be null, which memcpy does not allow even for a
  // length of 0.
  if (n) std::memcpy(propData, data.data(), n);
  if (cbReturned) *cbReturned = n;
  return hr;
}

HRESULT FakeKsPropertySet::QuerySupported(REFGUID, DWORD, DWORD* support) {
  *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
  return S_OK;
}

HRESULT FakePropertyPages::GetPages(CAUUID* out) {
  HRESULT hr = results.get("GetPages");
  if (hr != S_OK) return hr;
  out->cElems = static_cast<ULONG>(pages.size());
  out->pElems = nullptr;
  // An empty list yields a count of 0 and a null pointer. Otherwise the caller frees the array
  // with CoTaskMemFree.
  if (!pages.empty()) {
    out->pElems = static_cast<GUID*>(CoTaskMemAlloc(pages.size() * sizeof(GUID)));
    std::copy(pages.begin(), pages.end(), out->pElems);
  }
  return S_OK;
}

HRESULT FakeVfwDialogs::HasDialog(int dialog) {
  hasDialogCalls.push_back(dialog);
  return results.get("HasDialog");
}

HRESULT FakeVfwDialogs::ShowDialog(int dialog, HWND parent) {
  showCalls.push_back({dialog, parent});
  return results.get("ShowDialog");
}

// ---- Samples and the grabber -----------------------------------------------------------

HRESULT FakeMediaSample::GetPointer(BYTE** p) {
  *p = nullptr;
  HRESULT hr = results.get("GetPointer");
  if (FAILED(hr)) return hr;
  *p = buffer.data();
  return hr;
}

HRESULT FakeSampleGrabber::deliver(IMediaSample* sample) {
  if (!callback) return S_FALSE;
  // Any method other than 0 leads to BufferCB. If GetPointer fails there, the callback gets a null
  // pointer together with the size the sample reports.
  if (whichMethod == 0) return callback->SampleCB(0.0, sample);
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  return callback->BufferCB(0.0, p, sample->GetSize());
}

HRESULT FakeSampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
  log_->add("grabber.SetMediaType");
  HRESULT hr = results.get("SetMediaType");
  if (FAILED(hr)) return hr;
  // The format block and the object stay with the caller, so the copy drops both pointers and
  // never refers to memory freed later. cbFormat keeps its value even though no block is attached.
  AM_MEDIA_TYPE copy = *type;
  copy.pbFormat = nullptr;
  copy.pUnk = nullptr;
  mediaType = copy;
  return hr;
}

HRESULT FakeSampleGrabber::SetBufferSamples(BOOL bufferThem) {
  log_->add("grabber.SetBufferSamples");
  bufferSamples = bufferThem;
  return results.get("SetBufferSamples");
}

// Meant to be called twice: with a null buffer to learn the size, then with a buffer to get the
// data. Sizes are in bytes although the buffer is typed LONG. With 100 bytes held and *bufferSize
// at 64, the answer is E_OUTOFMEMORY and nothing is written.
HRESULT FakeSampleGrabber::GetCurrentBuffer(LONG* bufferSize, LONG* buffer) {
  log_->add(buffer ? "grabber.GetCurrentBuffer copy" : "grabber.GetCurrentBuffer size");
  HRESULT hr = results.get("GetCurrentBuffer");
  if (FAILED(hr)) return hr;
  LONG available = static_cast<LONG>(currentBuffer.size());
  if (!buffer) {
    *bufferSize = available;
    return hr;
  }
  if (*bufferSize < available) return E_OUTOFMEMORY;
  std::memcpy(buffer, currentBuffer.data(), currentBuffer.size());
  *bufferSize = available;
  return hr;
}

HRESULT FakeSampleGrabber::SetCallback(ISampleGrabberCB* cb, LONG which) {
  log_->add(cb ? "grabber.SetCallback set " + std::to_string(which)
               : "grabber.SetCallback none " + std::to_string(which));
  // Holds a reference to the new callback and gives up the one to the old; null just removes it.
  // This happens even when the set result is a failure.
  callback = ComPtr<ISampleGrabberCB>(cb);
  whichMethod = which;
  return results.get("SetCallback");
}

// ---- Installing fakes ------------------------------------------------------------------

ScopedFakeClass::ScopedFakeClass(const CLSID& clsid, ComPtr<IUnknown> object)
    : override_(clsid,
                [object](REFIID riid, void** ppv) { return handOut(object.Get(), riid, ppv); }) {}

// Each attempt to create the class gives this code and a null pointer, whatever interface is asked
// for.
ScopedFakeClass::ScopedFakeClass(const CLSID& clsid, HRESULT failure)
    : override_(clsid, [failure](REFIID, void** ppv) {
        *ppv = nullptr;
        return failure;
      }) {}

FakeCaptureRig::FakeCaptureRig() {
  graph = makeComObject<FakeFilterGraph>(log);
  grabberFilter = makeComObject<FakeFilter>("grabber", log);
  grabberFilter->addPin(PINDIR_INPUT, u"Input");
  grabberFilter->addPin(PINDIR_OUTPUT, u"Output");
  grabber = makeComObject<FakeSampleGrabber>(log);
  // The grabber's control is a separate object, so querying the filter for ISampleGrabber leads to
  // `grabber`.
  grabberFilter->expose(IID_ISampleGrabber, ComPtr<IUnknown>(grabber.Get()));
  nullRenderer = makeComObject<FakeFilter>("renderer", log);
  nullRenderer->addPin(PINDIR_INPUT, u"In");
  builder = makeComObject<FakeCaptureGraphBuilder>(log);
  source = makeComObject<FakeFilter>("source", log);
  source->addPin(PINDIR_OUTPUT, u"Capture");
  streamConfig = makeComObject<FakeStreamConfig>(log);
  // Sample sizes count two bytes per pixel: 640 * 480 * 2 = 614400 and 320 * 240 * 2 = 153600.
  streamConfig->caps = {{640, 480, MEDIASUBTYPE_YUY2, 640 * 480 * 2},
                        {320, 240, MEDIASUBTYPE_YUY2, 320 * 240 * 2}};
  // The current format equals the first capability, yet appliedCap stays -1 until SetFormat
  // succeeds.
  streamConfig->biWidth = 640;
  streamConfig->biHeight = 480;
  streamConfig->biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  // Registered with the builder and not exposed on `source`, so it is reached through
  // FindInterface.
  builder->interfaces[IID_IAMStreamConfig] = ComPtr<IUnknown>(streamConfig.Get());
  procAmp = makeComObject<FakeProcAmp>();
  source->expose(IID_IAMVideoProcAmp, ComPtr<IUnknown>(procAmp.Get()));
  ksPropertySet = makeComObject<FakeKsPropertySet>();
  source->expose(IID_IKsPropertySet, ComPtr<IUnknown>(ksPropertySet.Get()));
  deviceEnum = makeComObject<FakeDeviceEnum>(log);
  FakeDevice camera;
  camera.friendlyName = u"Fake Camera";
  camera.filter = ComPtr<IBaseFilter>(source.Get());
  deviceEnum->devices = {camera};

  // The factory keeps a plain pointer taken at installation, so the members must hold their
  // objects for as long as the overrides exist.
  auto install = [this](const CLSID& clsid, IUnknown* object) {
    overrides_.push_back(std::make_unique<ScopedClassOverride>(
        clsid, [this, clsid, object](REFIID riid, void** ppv) -> HRESULT {
          *ppv = nullptr;
          // Looked up at each creation, so a test can set or clear a failure after the rig is
          // built.
          auto failure = createFailures.find(clsid);
          if (failure != createFailures.end()) return failure->second;
          return object->QueryInterface(riid, ppv);
        }));
  };
  // The graph inherits IUnknown through several interfaces, so the conversion has to name one of
  // them to be unambiguous.
  install(CLSID_FilterGraph, static_cast<IGraphBuilder*>(graph.Get()));
  install(CLSID_SampleGrabber, grabberFilter.Get());
  install(CLSID_NullRenderer, nullRenderer.Get());
  install(CLSID_CaptureGraphBuilder2, builder.Get());
  install(CLSID_SystemDeviceEnum, deviceEnum.Get());
}

// The overrides are removed one by one from the back because a vector does not promise the order
// in which it destroys its elements.
FakeCaptureRig::~FakeCaptureRig() {
  // Restores the previous registrations in reverse order; the fakes go with their pointers.
  while (!overrides_.empty())
    overrides_.pop_back();
}

}  // namespace fake_dshow
