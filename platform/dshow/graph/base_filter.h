// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// BaseFilter: state, graph membership and pins shared by the runtime's filters (IBaseFilter).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/dshow/dshow_interfaces.h"
#include "platform/dshow/graph/base_pin.h"
#include "platform/dshow/graph/com_enumerator.h"

// The non-template part of every filter: what its pins need to know of it.
//
// Threads: state changes, graph membership and pin lists are user-interface thread work. The
// streaming thread reads state() (an atomic: a sample that races with a state change is
// either handled or dropped, both fine) and the graph's event sink (set only while stopped).
class BaseFilterCore {
 public:
  virtual ~BaseFilterCore() = default;
  // The filter's own IUnknown, which pins count their references on.
  virtual IUnknown* identity() = 0;
  virtual int pinCount() const = 0;
  virtual BasePin* pin(int index) = 0;

  FILTER_STATE state() const { return state_.load(std::memory_order_acquire); }
  IFilterGraph* graph() const { return graph_; }
  const std::u16string& filterName() const { return name_; }

  // Reports a graph event to the graph the filter belongs to (any thread).
  void notifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

 protected:
  std::atomic<FILTER_STATE> state_{State_Stopped};
  IFilterGraph* graph_ = nullptr;         // not counted, as the graph holds the filter
  IMediaEventSink* eventSink_ = nullptr;  // the graph's, not counted
  std::u16string name_;
};

// IBaseFilter over BaseFilterCore. `Extra` are further interfaces answered unconditionally.
// Subclasses change their behaviour on state changes through onStop/onPause/onRun.
template <class... Extra>
class BaseFilter : public ComObject<IBaseFilter, Extra...>, public BaseFilterCore {
 public:
  HRESULT Stop() override {
    if (state() == State_Stopped) return S_OK;
    onStop();
    state_.store(State_Stopped, std::memory_order_release);
    return S_OK;
  }
  HRESULT Pause() override {
    FILTER_STATE from = state();
    if (from == State_Paused) return S_OK;
    HRESULT hr = onPause(from);
    if (FAILED(hr)) return hr;
    state_.store(State_Paused, std::memory_order_release);
    return hr;
  }
  HRESULT Run(REFERENCE_TIME) override {
    FILTER_STATE from = state();
    if (from == State_Running) return S_OK;
    // Mark running first: a source's streaming thread must not find its peers stopped.
    state_.store(State_Running, std::memory_order_release);
    HRESULT hr = onRun(from);
    if (FAILED(hr)) state_.store(from, std::memory_order_release);
    return hr;
  }
  HRESULT GetState(DWORD, FILTER_STATE* out) override {
    if (!out) return E_POINTER;
    *out = state();
    return S_OK;
  }
  HRESULT EnumPins(IEnumPins** out) override {
    if (!out) return E_POINTER;
    std::vector<ComPtr<IPin>> pins;
    for (int i = 0; i < pinCount(); ++i)
      pins.emplace_back(pin(i));
    *out = makeComObject<ComEnumerator<IEnumPins, IPin>>(std::move(pins)).Detach();
    return S_OK;
  }
  HRESULT FindPin(LPCOLESTR id, IPin** out) override {
    if (!id || !out) return E_POINTER;
    *out = nullptr;
    for (int i = 0; i < pinCount(); ++i) {
      if (pin(i)->name() == id) {
        *out = pin(i);
        (*out)->AddRef();
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }
  HRESULT QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    copyName(name_, info->achName, 128);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) override {
    graph_ = graph;
    name_ = name ? std::u16string(name) : std::u16string();
    eventSink_ = nullptr;
    if (graph) {
      ComPtr<IMediaEventSink> sink;
      if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.ReleaseAndGetVoidAddress())))
        eventSink_ = sink.Get();  // the graph outlives its membership; no reference kept
    }
    return S_OK;
  }

  IUnknown* identity() override { return static_cast<IBaseFilter*>(this); }

 protected:
  virtual void onStop() {}
  virtual HRESULT onPause(FILTER_STATE /*from*/) { return S_OK; }
  virtual HRESULT onRun(FILTER_STATE /*from*/) { return S_OK; }

  bool queryInterfaceExtra(REFIID riid, void** ppv) override {
    if (riid == IID_IMediaFilter) {
      *ppv = static_cast<IMediaFilter*>(this);
      return true;
    }
    return false;
  }
};
