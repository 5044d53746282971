// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// CaptureGraphBuilder: connects capture pins through to renderers (CLSID_CaptureGraphBuilder2).
#pragma once

#include "platform/com/com_object.h"
#include "platform/dshow/dshow_interfaces.h"

// Thread-bound to the user-interface thread.
class CaptureGraphBuilder : public ComObject<ICaptureGraphBuilder2> {
 public:
  HRESULT SetFiltergraph(IGraphBuilder* graph) override;
  HRESULT GetFiltergraph(IGraphBuilder** graph) override;
  // Connects the source's unconnected output pin of `category` to the intermediate filter and
  // that filter's output to `sink`, or to a new default video renderer named
  // "Video Renderer" when no sink is given.
  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                       IBaseFilter* intermediate, IBaseFilter* sink) override;
  // Looks on the filter's pins of `category` first, then on the filter itself (the filter
  // first when no category is given).
  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                        void** ppv) override;

 private:
  HRESULT ensureGraph();

  ComPtr<IGraphBuilder> graph_;
};

// The filter's pins in the given direction; `unconnectedOnly` skips connected ones and a
// non-null `category` keeps only pins of that category.
std::vector<ComPtr<IPin>> filterPins(IBaseFilter* filter, PIN_DIRECTION direction,
                                     bool unconnectedOnly, const GUID* category);
