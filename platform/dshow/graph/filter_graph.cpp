// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The filter graph manager: filters, state changes, graph events and window forwarding.
#include "platform/dshow/graph/filter_graph.h"

#include <chrono>
#include <cstdio>
#include <set>

#include "platform/com/com_api.h"
#include "platform/dshow/graph/com_enumerator.h"
#include "platform/vcl/application.h"

namespace {

// Keeps a named list of filters and drives them as one: it connects their pins, passes state
// changes to each filter, queues their events and forwards window calls to the first filter that
// supports them. AddFilter and RemoveFilter maintain filters_, which the state, lookup and window
// methods walk. Filters report through Notify and a reader takes the events out with GetEvent,
// both under eventMutex_. A live graph is also listed in a process-wide set, so that the
// application's shutdown hook can stop it.
constexpr std::size_t kMaxQueuedEvents = 1024;

// Every live graph, so that a process that ends while graphs run stops their streaming threads
// before Qt goes away. User-interface thread only, like the graphs themselves.
struct LiveGraphs {
  std::mutex mutex;
  std::set<FilterGraph*> graphs;
  // The application that already has the shutdown hook, so that it is registered once per
  // application and not once per graph.
  TApplication* hookedApplication = nullptr;
};

LiveGraphs& theLiveGraphs() {
  static LiveGraphs live;
  return live;
}

void stopAllGraphs() {
  LiveGraphs& live = theLiveGraphs();
  std::lock_guard lock(live.mutex);
  for (FilterGraph* g : live.graphs)
    g->stopForShutdown();
  // Clearing this lets a graph made under a later application register the hook again.
  live.hookedApplication = nullptr;
}

void trackGraph(FilterGraph* graph) {
  LiveGraphs& live = theLiveGraphs();
  bool hook = false;
  {
    std::lock_guard lock(live.mutex);
    live.graphs.insert(graph);
    if (Application && live.hookedApplication != Application) {
      live.hookedApplication = Application;
      hook = true;
    }
  }
  // stopAllGraphs locks the same non-recursive mutex, so the hook is registered only after the
  // lock is released.
  if (hook) Application->AddShutdownHook(stopAllGraphs);
}

void untrackGraph(FilterGraph* graph) {
  LiveGraphs& live = theLiveGraphs();
  std::lock_guard lock(live.mutex);
  live.graphs.erase(graph);
}

bool hasInputPin(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return false;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT) return true;
  }
  return false;
}

void disconnectPins(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    ComPtr<IPin> peer;
    // The peer is fetched before the pin lets go of it, since a pin's Disconnect clears just its
    // own end and forgets the peer.
    if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) peer->Disconnect();
    pin->Disconnect();
  }
}

}  // namespace

FilterGraph::FilterGraph() {
  trackGraph(this);
}

FilterGraph::~FilterGraph() {
  // Leaves the set first, so the shutdown hook can't reach a graph that is being torn down.
  untrackGraph(this);
  changeState(State_Stopped);
  for (Entry& e : filters_)
    disconnectPins(e.filter.Get());
  // Filters may outlive the graph through other references, and they hold it uncounted, so each
  // must drop its graph and sink pointers here.
  for (Entry& e : filters_)
    e.filter->JoinFilterGraph(nullptr, nullptr);
}

bool FilterGraph::queryInterfaceExtra(REFIID riid, void** ppv) {
  if (riid == IID_IFilterGraph) {
    *ppv = static_cast<IFilterGraph*>(this);
  } else if (riid == IID_IMediaEvent) {
    *ppv = static_cast<IMediaEvent*>(this);
  } else {
    return false;
  }
  return true;
}

void FilterGraph::stopForShutdown() {
  changeState(State_Stopped);
}

std::vector<FilterGraph::Entry>::iterator FilterGraph::find(IBaseFilter* filter) {
  for (auto it = filters_.begin(); it != filters_.end(); ++it)
    if (it->filter.Get() == filter) return it;
  return filters_.end();
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCOLESTR name) {
  if (!filter) return E_POINTER;
  if (find(filter) != filters_.end()) return E_INVALIDARG;
  std::u16string wanted = name ? std::u16string(name) : std::u16string();
  if (wanted.empty()) wanted = u"Filter";
  std::u16string unique = wanted;
  HRESULT result = S_OK;
  auto taken = [&](const std::u16string& n) {
    for (const Entry& e : filters_)
      if (e.name == n) return true;
    return false;
  };
  // A taken name gets a number, as " 0001", and the caller is told so.
  for (int n = 1; taken(unique); ++n) {
    // With "Camera" and "Camera 0001" taken, n = 1 gives a taken name and n = 2 gives "Camera
    // 0002". The number is added to wanted, not to the previous try.
    char digits[16];
    std::snprintf(digits, sizeof digits, " %04d", n);
    unique = wanted + std::u16string(digits, digits + std::char_traits<char>::length(digits));
    result = VFW_S_DUPLICATE_NAME;
  }
  // The filter enters the list only after it has accepted the graph, so a refusal leaves filters_
  // unchanged.
  HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
  if (FAILED(hr)) return hr;
  filters_.push_back(Entry{ComPtr<IBaseFilter>(filter), unique});
  return result;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
  auto it = find(filter);
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  ComPtr<IBaseFilter> keep = it->filter;
  // BasePin refuses to disconnect while its filter isn't stopped, so Stop has to come before
  // disconnectPins.
  keep->Stop();
  disconnectPins(keep.Get());
  keep->JoinFilterGraph(nullptr, nullptr);
  filters_.erase(find(filter));
  return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  // The enumerator gets its own counted copy of the list, so filters can be added or removed while
  // a caller walks it.
  std::vector<ComPtr<IBaseFilter>> list;
  for (const Entry& e : filters_)
    list.push_back(e.filter);
  *ppEnum = makeComObject<ComEnumerator<IEnumFilters, IBaseFilter>>(std::move(list)).Detach();
  return S_OK;
}

HRESULT FilterGraph::FindFilterByName(LPCOLESTR name, IBaseFilter** ppFilter) {
  if (!name || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  for (const Entry& e : filters_) {
    if (e.name == name) {
      *ppFilter = ComPtr<IBaseFilter>(e.filter).Detach();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) {
  if (!out || !in) return E_POINTER;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  return out->Connect(in, pmt);
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  return pin->Disconnect();
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
  return ConnectDirect(out, in, nullptr);
}

HRESULT FilterGraph::Render(IPin* out) {
  if (!out) return E_POINTER;
  return renderWithVideoRenderer(this, out);
}

HRESULT renderWithVideoRenderer(IFilterGraph* graph, IPin* out) {
  ComPtr<IBaseFilter> renderer;
  HRESULT hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                renderer.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = graph->AddFilter(renderer.Get(), u"Video Renderer");
  if (FAILED(hr)) return hr;
  ComPtr<IEnumPins> pins;
  ComPtr<IPin> in;
  if (SUCCEEDED(renderer->EnumPins(pins.ReleaseAndGetAddressOf())))
    pins->Next(1, in.ReleaseAndGetAddressOf(), nullptr);
  // A renderer that yields no pin gives E_UNEXPECTED. On this or a refused connection the renderer
  // is taken out of the graph again, so that no idle filter stays behind.
  hr = in ? graph->ConnectDirect(out, in.Get(), nullptr) : E_UNEXPECTED;
  if (FAILED(hr)) graph->RemoveFilter(renderer.Get());
  return hr;
}

// A filter counts as a source when it shows no input pin, which includes a filter whose pins can't
// be listed.
bool FilterGraph::isSource(IBaseFilter* filter) const {
  return !hasInputPin(filter);
}

HRESULT FilterGraph::changeState(FILTER_STATE target) {
  HRESULT result = S_OK;
  auto apply = [&](IBaseFilter* f) {
    HRESULT hr = target == State_Stopped  ? f->Stop()
                 : target == State_Paused ? f->Pause()
                                          : f->Run(0);
    // The first failure is kept as the result, but the remaining filters are still asked to
    // change.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  };
  // Sources stop first, so nothing flows into a stopped filter, and start last, so every
  // filter downstream is ready for their first sample.
  const bool sourcesFirst = target == State_Stopped;
  for (int pass = 0; pass < 2; ++pass) {
    // For a stop, sourcesFirst is true, so pass 0 takes the sources and pass 1 the rest. For Pause
    // and Run it is false, so pass 0 takes the rest and pass 1 the sources.
    const bool wantSources = (pass == 0) == sourcesFirst;
    for (const Entry& e : filters_)
      if (isSource(e.filter.Get()) == wantSources) apply(e.filter.Get());
  }
  state_ = target;
  return result;
}

HRESULT FilterGraph::Run() {
  return changeState(State_Running);
}

HRESULT FilterGraph::Pause() {
  return changeState(State_Paused);
}

HRESULT FilterGraph::Stop() {
  return changeState(State_Stopped);
}

HRESULT FilterGraph::StopWhenReady() {
  return changeState(State_Stopped);
}

HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT FilterGraph::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT FilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) {
  if (!eventCode || !param1 || !param2) return E_POINTER;
  std::unique_lock lock(eventMutex_);
  auto ready = [&] { return !events_.empty(); };
  // A negative timeout waits until an event comes, 0 only polls. The ready test is repeated on
  // each wake-up, so a spurious one, or an event another reader took first, doesn't end the wait
  // with an empty queue.
  if (msTimeout < 0) {
    eventArrived_.wait(lock, ready);
  } else if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) {
    *eventCode = 0;
    *param1 = *param2 = 0;
    return E_ABORT;
  }
  Event e = events_.front();
  events_.pop_front();
  *eventCode = e.code;
  *param1 = e.param1;
  *param2 = e.param2;
  return S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instanceData) {
  std::lock_guard lock(eventMutex_);
  notifier_.forget();  // what the previous window was owed is withdrawn with it
  notifyWindow_ = reinterpret_cast<HWND>(hwnd);
  notifyMessage_ = msg;
  notifyInstance_ = instanceData;
  return S_OK;
}

HRESULT FilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  // Queueing and posting share one lock with SetNotifyWindow, so the window can't be replaced
  // between the check and the post.
  std::lock_guard lock(eventMutex_);
  // At 1024 queued events the oldest gives way to the new one, so the latest events survive.
  if (events_.size() >= kMaxQueuedEvents) events_.pop_front();  // nobody reads them: bounded
  events_.push_back(Event{eventCode, param1, param2});
  eventArrived_.notify_all();
  if (notifyWindow_) notifier_.post(notifyWindow_, UINT(notifyMessage_), 0, notifyInstance_);
  return S_OK;
}

// Searches in the order filters were added, so with two video windows in the graph the one added
// first gets the forwarded calls.
template <class I>
ComPtr<I> FilterGraph::findInterface() const {
  for (const Entry& e : filters_) {
    ComPtr<I> found;
    if (SUCCEEDED(e.filter.As(found))) return found;
  }
  return nullptr;
}

// Expands to two statements that both end in a return, so it has to close a method body. target
// holds a reference for the length of the call.
#define FORWARD(Interface, call)                                                  \
  if (ComPtr<Interface> target = findInterface<Interface>()) return target->call; \
  return E_NOINTERFACE

HRESULT FilterGraph::put_Owner(OAHWND owner) {
  FORWARD(IVideoWindow, put_Owner(owner));
}
HRESULT FilterGraph::get_Owner(OAHWND* owner) {
  FORWARD(IVideoWindow, get_Owner(owner));
}
HRESULT FilterGraph::put_WindowStyle(LONG style) {
  FORWARD(IVideoWindow, put_WindowStyle(style));
}
HRESULT FilterGraph::get_WindowStyle(LONG* style) {
  FORWARD(IVideoWindow, get_WindowStyle(style));
}
HRESULT FilterGraph::put_Visible(LONG visible) {
  FORWARD(IVideoWindow, put_Visible(visible));
}
HRESULT FilterGraph::get_Visible(LONG* visible) {
  FORWARD(IVideoWindow, get_Visible(visible));
}
HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  FORWARD(IVideoWindow, SetWindowPosition(left, top, width, height));
}
HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  FORWARD(IVideoWindow, GetWindowPosition(left, top, width, height));
}
// Looks for IBasicVideo, so another filter than the one that takes the IVideoWindow calls may
// answer.
HRESULT FilterGraph::GetVideoSize(LONG* width, LONG* height) {
  FORWARD(IBasicVideo, GetVideoSize(width, height));
}

#undef FORWARD
