// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The property frame entry point and its replaceable presenter.
#include "platform/com/property_frame.h"

#include <mutex>
#include <utility>

namespace {

// Built on first use, so a presenter installed by another file's start-up code is kept
// whatever the order in which the files' globals are initialised.
struct Presenters {
  std::mutex mutex;
  PropertyFramePresenter byDefault;
  PropertyFramePresenter scoped;
};

Presenters& thePresenters() {
  static Presenters presenters;
  return presenters;
}

PropertyFramePresenter current() {
  Presenters& p = thePresenters();
  std::lock_guard lock(p.mutex);
  return p.scoped ? p.scoped : p.byDefault;
}

}  // namespace

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption,
                               ULONG cObjects, IUnknown** ppUnk, ULONG cPages,
                               const CLSID* pPageClsID, LCID, DWORD, void*) {
  if ((cObjects > 0 && !ppUnk) || (cPages > 0 && !pPageClsID)) return E_POINTER;
  PropertyFrameRequest request;
  request.owner = hwndOwner;
  request.x = x;
  request.y = y;
  if (lpszCaption) request.caption = lpszCaption;
  for (ULONG i = 0; i < cObjects; ++i)
    request.objects.emplace_back(ppUnk[i]);
  request.pages.assign(pPageClsID, pPageClsID + cPages);
  PropertyFramePresenter presenter = current();
  if (!presenter) return E_NOTIMPL;
  return presenter(request);
}

void setDefaultPropertyFramePresenter(PropertyFramePresenter presenter) {
  Presenters& p = thePresenters();
  std::lock_guard lock(p.mutex);
  p.byDefault = std::move(presenter);
}

ScopedPropertyFramePresenter::ScopedPropertyFramePresenter(PropertyFramePresenter presenter) {
  Presenters& p = thePresenters();
  std::lock_guard lock(p.mutex);
  previous_ = std::exchange(p.scoped, std::move(presenter));
}

ScopedPropertyFramePresenter::~ScopedPropertyFramePresenter() {
  Presenters& p = thePresenters();
  std::lock_guard lock(p.mutex);
  p.scoped = std::move(previous_);
}
