// The property frame entry point and its replaceable presenter.
#include "platform/com/property_frame.h"

#include <mutex>
#include <utility>

namespace {

std::mutex gMutex;
PropertyFramePresenter gDefault;
PropertyFramePresenter gOverride;

PropertyFramePresenter Current() {
  std::lock_guard lock(gMutex);
  return gOverride ? gOverride : gDefault;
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
  PropertyFramePresenter presenter = Current();
  if (!presenter) return E_NOTIMPL;
  return presenter(request);
}

void SetDefaultPropertyFramePresenter(PropertyFramePresenter presenter) {
  std::lock_guard lock(gMutex);
  gDefault = std::move(presenter);
}

ScopedPropertyFramePresenter::ScopedPropertyFramePresenter(PropertyFramePresenter presenter) {
  std::lock_guard lock(gMutex);
  previous_ = std::exchange(gOverride, std::move(presenter));
}

ScopedPropertyFramePresenter::~ScopedPropertyFramePresenter() {
  std::lock_guard lock(gMutex);
  gOverride = std::move(previous_);
}
