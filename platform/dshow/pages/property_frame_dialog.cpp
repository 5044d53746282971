// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The modal property frame dialog.
#include "platform/dshow/pages/property_frame_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <mutex>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/dshow/dshow_interfaces.h"
#include "platform/vcl/system.h"

// Runs a set of property pages in one modal dialog. Each page is created and given the objects
// first, and only the pages that accept them get a tab. The dialog's buttons then drive the pages'
// Apply, and closing it takes every page through Deactivate before its objects are taken away.
// S_OK means the dialog was shown, whether it ended by OK or Cancel.
HRESULT showPropertyFrameDialog(const PropertyFrameRequest& request) {
  std::vector<IUnknown*> objects;
  for (const auto& o : request.objects)
    objects.push_back(o.Get());

  std::vector<ComPtr<IPropertyPage>> pages;
  HRESULT firstError = S_OK;
  for (const CLSID& clsid : request.pages) {
    ComPtr<IPropertyPage> page;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  page.ReleaseAndGetVoidAddress());
    if (SUCCEEDED(hr)) hr = page->SetObjects(ULONG(objects.size()), objects.data());
    if (FAILED(hr)) {
      // A page that cannot be created or refuses the objects is left out and the others still
      // show; its error matters only if no page remains.
      if (SUCCEEDED(firstError)) firstError = hr;
      continue;
    }
    pages.push_back(page);
  }
  // An empty page list leaves firstError at S_OK, hence E_INVALIDARG.
  if (pages.empty()) return FAILED(firstError) ? firstError : E_INVALIDARG;

  QDialog dialog(widgetOfHWnd(request.owner));
  dialog.setWindowTitle(toQString(request.caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* tabs = new QTabWidget(&dialog);
  layout->addWidget(tabs);
  for (auto& page : pages) {
    PROPPAGEINFO info;
    page->GetPageInfo(&info);
    auto* host = new QWidget(tabs);
    page->Activate(host);
    tabs->addTab(host, toQString(info.pszTitle));
  }
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dialog);
  layout->addWidget(buttons);
  auto applyAll = [&] {
    // S_FALSE, the answer of an unchanged page, is a success code too, so SUCCEEDED would apply
    // every page.
    for (auto& page : pages)
      if (page->IsPageDirty() == S_OK) page->Apply();
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    applyAll();
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dialog,
                   applyAll);
  dialog.exec();

  for (auto& page : pages) {
    // Deactivate must come before SetObjects(0): a page may still need its object here, as the
    // camera controls page does to put back values that were not applied.
    page->Deactivate();
    page->SetObjects(0, nullptr);
  }
  return S_OK;
}

void installPropertyFrameDialog() {
  static std::once_flag once;
  std::call_once(once, [] { setDefaultPropertyFramePresenter(showPropertyFrameDialog); });
}
