// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The capture graph builder: RenderStream and FindInterface.
#include "platform/dshow/graph/capture_graph_builder.h"

#include <vector>

#include "platform/com/com_api.h"
#include "platform/dshow/graph/filter_graph.h"

namespace {

// Links a capture source to its destination inside one filter graph and looks up interfaces on a
// filter or its pins. Both jobs select pins through filterPins, which asks pinHasCategory when a
// category is given; a pin without IKsPropertySet has no category and is left out. RenderStream
// first makes sure graph_ is set, then connects source, optional intermediate filter and sink,
// taking the first free pin found on each filter. It does not add the filters passed in to the
// graph; that is left to the caller.
bool pinHasCategory(IPin* pin, const GUID& category) {
  ComPtr<IKsPropertySet> props;
  if (FAILED(pin->QueryInterface(IID_IKsPropertySet, props.ReleaseAndGetVoidAddress())))
    return false;
  GUID found = GUID_NULL;
  DWORD returned = 0;
  if (FAILED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &found, sizeof(found),
                        &returned)))
    return false;
  return returned == sizeof(GUID) && found == category;
}

}  // namespace

std::vector<ComPtr<IPin>> filterPins(IBaseFilter* filter, PIN_DIRECTION direction,
                                     bool unconnectedOnly, const GUID* category) {
  std::vector<ComPtr<IPin>> result;
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return result;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (FAILED(pin->QueryDirection(&dir)) || dir != direction) continue;
    if (unconnectedOnly) {
      ComPtr<IPin> peer;
      // A successful ConnectedTo marks the pin as taken; the reference it returns is released with
      // peer.
      if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) continue;
    }
    if (category && !pinHasCategory(pin.Get(), *category)) continue;
    result.push_back(pin);
  }
  return result;
}

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  // Setting the same graph again is allowed, but a graph once set, or made by ensureGraph, can't
  // be exchanged for another.
  if (graph_ && graph_.Get() != graph) return E_UNEXPECTED;
  graph_ = ComPtr<IGraphBuilder>(graph);
  return S_OK;
}

// Gives E_UNEXPECTED and a null pointer when no graph is set yet, rather than making one as
// RenderStream does.
HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
  if (!graph) return E_POINTER;
  *graph = ComPtr<IGraphBuilder>(graph_).Detach();
  return *graph ? S_OK : E_UNEXPECTED;
}

HRESULT CaptureGraphBuilder::ensureGraph() {
  if (graph_) return S_OK;
  return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          graph_.ReleaseAndGetVoidAddress());
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID*, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) {
  if (!source) return E_POINTER;
  HRESULT hr = ensureGraph();
  if (FAILED(hr)) return hr;

  ComPtr<IPin> out;
  // A source that is itself a pin is used as given, and category is then not checked.
  if (FAILED(source->QueryInterface(IID_IPin, out.ReleaseAndGetVoidAddress()))) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress())))
      return E_NOINTERFACE;
    auto pins = filterPins(filter.Get(), PINDIR_OUTPUT, true, category);
    if (pins.empty()) return E_FAIL;
    out = pins.front();
  }

  // Captures out by reference, so once out moves on to the intermediate filter's output the same
  // lambda makes the second link.
  auto connectTo = [&](IBaseFilter* next) -> HRESULT {
    auto inputs = filterPins(next, PINDIR_INPUT, true, nullptr);
    if (inputs.empty()) return VFW_E_CANNOT_CONNECT;
    return graph_->Connect(out.Get(), inputs.front().Get());
  };

  if (intermediate) {
    hr = connectTo(intermediate);
    if (FAILED(hr)) return hr;
    auto outputs = filterPins(intermediate, PINDIR_OUTPUT, true, nullptr);
    if (outputs.empty()) return VFW_E_CANNOT_CONNECT;
    out = outputs.front();
  }
  if (sink) return connectTo(sink);
  return renderWithVideoRenderer(graph_.Get(), out.Get());
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID*, IBaseFilter* filter,
                                           REFIID riid, void** ppv) {
  if (!filter || !ppv) return E_POINTER;
  *ppv = nullptr;
  auto onPins = [&]() -> bool {
    // Connected pins count here too, and a null category lets every output pin through.
    for (auto& pin : filterPins(filter, PINDIR_OUTPUT, false, category))
      if (SUCCEEDED(pin->QueryInterface(riid, ppv))) return true;
    return false;
  };
  if (category) {
    if (onPins()) return S_OK;
    return filter->QueryInterface(riid, ppv);
  }
  if (SUCCEEDED(filter->QueryInterface(riid, ppv))) return S_OK;
  return onPins() ? S_OK : E_NOINTERFACE;
}
