// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Test helpers: a hand-built graph (virtual camera -> sample grabber -> null renderer) and a
// sample grabber callback that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/com/com_object.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"

// Records samples on the streaming thread. `active` counts callbacks in progress, so a test
// can see whether one runs after Stop returned.
class RecordingCallback : public ComObject<ISampleGrabberCB> {
 public:
  HRESULT SampleCB(double, IMediaSample* sample) override {
    active.fetch_add(1);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    record(data, sample->GetSize(), sample->GetActualDataLength());
    if (onSample) onSample();
    active.fetch_sub(1);
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE* buffer, LONG length) override {
    active.fetch_add(1);
    bufferCalls.fetch_add(1);
    record(buffer, length, length);
    active.fetch_sub(1);
    return S_OK;
  }

  struct Sample {
    std::thread::id thread;
    LONG size = 0;
    LONG length = 0;
    std::vector<BYTE> bytes;  // the first `length` bytes, when keepBytes is set
  };

  std::vector<Sample> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }

  std::atomic<bool> keepBytes{false};
  std::atomic<int> active{0};
  std::atomic<int> bufferCalls{0};
  std::function<void()> onSample;  // set before the graph runs

 private:
  void record(const BYTE* data, LONG size, LONG length) {
    Sample s;
    s.thread = std::this_thread::get_id();
    s.size = size;
    s.length = length;
    if (keepBytes.load() && data && length > 0) s.bytes.assign(data, data + length);
    std::lock_guard lock(mutex_);
    samples_.push_back(std::move(s));
  }

  std::mutex mutex_;
  std::vector<Sample> samples_;
};

template <class I>
ComPtr<I> createInstance(REFCLSID clsid) {
  ComPtr<I> p;
  EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(),
                                   p.ReleaseAndGetVoidAddress()));
  return p;
}

// The first device the enumerator lists, bound to its source filter.
inline ComPtr<IBaseFilter> bindFirstDevice() {
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> monikers;
  if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory,
                                     monikers.ReleaseAndGetAddressOf(), 0) != S_OK)
    return nullptr;
  ComPtr<IMoniker> moniker;
  if (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) != S_OK) return nullptr;
  ComPtr<IBaseFilter> filter;
  moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
  return filter;
}

inline ComPtr<IPin> firstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(pins.ReleaseAndGetAddressOf());
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == direction) return pin;
  }
  return nullptr;
}

// virtual camera -> sample grabber -> null renderer, connected pin by pin without the capture
// graph builder.
struct HandBuiltGraph {
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IBaseFilter> source;
  ComPtr<IBaseFilter> grabberFilter;
  ComPtr<ISampleGrabber> grabber;
  ComPtr<IBaseFilter> renderer;
  ComPtr<RecordingCallback> callback = makeComObject<RecordingCallback>();

  // Binds the first listed device; call inside a ScopedVirtualCameras.
  HRESULT build(LONG whichMethod = 0) {
    graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
    graph.As(control);
    source = bindFirstDevice();
    if (!source) return E_FAIL;
    grabberFilter = createInstance<IBaseFilter>(CLSID_SampleGrabber);
    grabberFilter.As(grabber);
    renderer = createInstance<IBaseFilter>(CLSID_NullRenderer);
    HRESULT hr;
    if (FAILED(hr = graph->AddFilter(source.Get(), u"Video Capture"))) return hr;
    if (FAILED(hr = graph->AddFilter(grabberFilter.Get(), u"Sample Grabber"))) return hr;
    if (FAILED(hr = graph->AddFilter(renderer.Get(), u"Null Renderer"))) return hr;
    grabber->SetCallback(callback.Get(), whichMethod);
    if (FAILED(hr = graph->Connect(firstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                   firstPin(grabberFilter.Get(), PINDIR_INPUT).Get())))
      return hr;
    return graph->Connect(firstPin(grabberFilter.Get(), PINDIR_OUTPUT).Get(),
                          firstPin(renderer.Get(), PINDIR_INPUT).Get());
  }

  ComPtr<IAMStreamConfig> streamConfig() {
    ComPtr<IAMStreamConfig> config;
    firstPin(source.Get(), PINDIR_OUTPUT).As(config);
    return config;
  }

  // The connected format of the grabber.
  std::optional<VideoFormat> connectedFormat() {
    AM_MEDIA_TYPE mt{};
    if (FAILED(grabber->GetConnectedMediaType(&mt))) return std::nullopt;
    auto f = videoFormatFromMediaType(mt);
    FreeMediaType(mt);
    return f;
  }
};

// A virtual camera configuration with one format.
inline VirtualCameraConfig oneFormatCamera(DWORD code, LONG width, LONG height, double fps = 0) {
  VirtualCameraConfig c;
  c.codes = {code};
  c.sizes = {{width, height}};
  c.framesPerSecond = fps;
  return c;
}
