// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// OleCreatePropertyFrame: the modal dialog that shows property pages for objects.
#pragma once

#include <functional>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/win/windows.h"

// What a presenter gets: the owner window, caption, the objects and the page classes.
struct PropertyFrameRequest {
  HWND owner = nullptr;
  UINT x = 0;
  UINT y = 0;
  WString caption;
  std::vector<ComPtr<IUnknown>> objects;
  std::vector<CLSID> pages;
};

// Shows the pages modally and returns when the user closed the dialog.
using PropertyFramePresenter = std::function<HRESULT(const PropertyFrameRequest&)>;

// Builds a request from the arguments and hands it to the current presenter.
// Without a presenter the call fails with E_NOTIMPL.
HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption,
                               ULONG cObjects, IUnknown** ppUnk, ULONG cPages,
                               const CLSID* pPageClsID, LCID lcid, DWORD dwReserved,
                               void* pvReserved);

// The presenter used by default (the dialog of the DirectShow stand-in installs itself).
void setDefaultPropertyFramePresenter(PropertyFramePresenter presenter);

// Replaces the presenter for the length of a scope (tests).
class ScopedPropertyFramePresenter {
 public:
  explicit ScopedPropertyFramePresenter(PropertyFramePresenter presenter);
  ~ScopedPropertyFramePresenter();
  ScopedPropertyFramePresenter(const ScopedPropertyFramePresenter&) = delete;
  ScopedPropertyFramePresenter& operator=(const ScopedPropertyFramePresenter&) = delete;

 private:
  PropertyFramePresenter previous_;
};
