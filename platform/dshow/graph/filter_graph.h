// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FilterGraph: the filter graph manager (CLSID_FilterGraph).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/dshow/dshow_interfaces.h"
#include "platform/win/windows.h"

// Holds the filters with their names, runs and stops them together, queues graph events and
// posts the notify window's message for each (a message the window's full queue refuses is
// posted once it has room, unless the window is withdrawn first), and forwards the video window and
// basic video interfaces to the renderer that offers them.
//
// Threads: everything runs on the user-interface thread except Notify, which filters call from
// their streaming threads; the event queue and the notify window are guarded by eventMutex_.
// Stop and Pause return only after every source's streaming thread has ended (the sources
// ensure it).
//
// Process end: every graph is tracked while it lives, and the first graph made while the
// application object exists adds a shutdown hook (TApplication::AddShutdownHook) that stops
// every live graph, so no streaming thread is left running into callbacks or windows once Qt
// goes away.
class FilterGraph : public ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IVideoWindow,
                                     IBasicVideo, IMediaFilter, IMediaEventSink> {
 public:
  FilterGraph();
  ~FilterGraph() override;

  // IFilterGraph / IGraphBuilder
  HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** ppFilter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect(IPin* pin) override;
  HRESULT Connect(IPin* out, IPin* in) override;
  HRESULT Render(IPin* out) override;

  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG msTimeout, OAFilterState* state) override;
  HRESULT StopWhenReady() override;

  // IMediaFilter (of the graph as a whole)
  HRESULT Run(REFERENCE_TIME) override { return Run(); }
  HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;

  // IMediaEvent / IMediaEventEx
  HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override;
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instanceData) override;

  // IMediaEventSink: any thread.
  HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

  // IVideoWindow, forwarded to the renderer that has one (E_NOINTERFACE when none does).
  HRESULT put_Owner(OAHWND owner) override;
  HRESULT get_Owner(OAHWND* owner) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT get_WindowStyle(LONG* style) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT get_Visible(LONG* visible) override;
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

  // IBasicVideo, forwarded likewise.
  HRESULT GetVideoSize(LONG* width, LONG* height) override;

  // Stops the graph (process shutdown).
  void stopForShutdown();

 protected:
  bool queryInterfaceExtra(REFIID riid, void** ppv) override;

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  HRESULT changeState(FILTER_STATE target);
  bool isSource(IBaseFilter* filter) const;
  template <class I>
  ComPtr<I> findInterface() const;
  std::vector<Entry>::iterator find(IBaseFilter* filter);

  std::vector<Entry> filters_;
  FILTER_STATE state_ = State_Stopped;

  std::mutex eventMutex_;
  std::condition_variable eventArrived_;
  std::deque<Event> events_;
  HWND notifyWindow_ = nullptr;
  LONG notifyMessage_ = 0;
  LONG_PTR notifyInstance_ = 0;
  NotificationPoster notifier_;
};

// Adds the default video renderer to `graph` under the name "Video Renderer" and connects
// `out` to it.
HRESULT renderWithVideoRenderer(IFilterGraph* graph, IPin* out);
