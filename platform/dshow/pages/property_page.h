// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PropertyPage: what every property page of ours does the same way.
#pragma once

#include <utility>

#include "platform/com/com_object.h"
#include "platform/dshow/dshow_interfaces.h"

// A property page that shows and changes one interface (`Object`) of the first object it is
// given. The base keeps that interface, answers GetPageInfo with the page's title and
// IsPageDirty from one flag, and checks Activate's arguments; a page builds its widgets
// (createWidgets), lets them go (dropWidgets), marks itself dirty when the user changes
// something and writes the changes in Apply.
//
// Thread-bound to the user-interface thread, as every page is.
template <class Object>
class PropertyPage : public ComObject<IPropertyPage> {
 public:
  // Takes `Object` from the first object; E_NOINTERFACE when it has none or the page cannot
  // use it. No objects (count 0) lets the object go.
  HRESULT SetObjects(ULONG count, IUnknown** objects) final {
    releaseObject();
    object_ = nullptr;
    if (count == 0) return S_OK;
    if (!objects || !objects[0]) return E_POINTER;
    ComPtr<Object> object;
    const HRESULT hr =
        objects[0]->QueryInterface(uuidof<Object>(), object.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    if (!accepts(object.Get())) return E_NOINTERFACE;
    object_ = std::move(object);
    return S_OK;
  }

  HRESULT GetPageInfo(PROPPAGEINFO* info) final {
    if (!info) return E_POINTER;
    info->pszTitle = title_;
    return S_OK;
  }

  HRESULT Activate(QWidget* parent) final {
    if (!parent) return E_POINTER;
    if (!object_) return E_UNEXPECTED;
    dirty_ = false;
    createWidgets(parent);
    return S_OK;
  }

  HRESULT Deactivate() final {
    dropWidgets();
    dirty_ = false;
    return S_OK;
  }

  HRESULT IsPageDirty() final { return dirty_ ? S_OK : S_FALSE; }

 protected:
  explicit PropertyPage(const char16_t* title) : title_(title) {}

  // Whether the page can use this object's interface (beyond the object answering it).
  virtual bool accepts(Object* /*object*/) { return true; }
  // Runs before the page lets go of its object (SetObjects).
  virtual void releaseObject() {}
  // Builds the page's widgets inside `parent` (which owns them) from the object's state.
  virtual void createWidgets(QWidget* parent) = 0;
  // Runs when the page closes (Deactivate): its widgets go with their parent.
  virtual void dropWidgets() {}

  Object* object() const { return object_.Get(); }
  bool dirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }

 private:
  const char16_t* const title_;
  ComPtr<Object> object_;
  bool dirty_ = false;
};
