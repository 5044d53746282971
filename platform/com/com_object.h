// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ComObject: the base for our reference-counted implementations of COM interfaces.
#pragma once

#include <atomic>
#include <new>
#include <tuple>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

// Implements IUnknown for a class that derives from one or more interfaces.
// The count starts at 0, as a fresh object's does; the release that brings it back to 0
// deletes the object. AddRef and Release are thread-safe: a streaming thread may hold a
// reference while the user-interface thread releases its own.
//
//   class Grabber : public ComObject<ISampleGrabber, IBaseFilter> { ... };
//
// QueryInterface answers IID_IUnknown and the IID of every listed interface; a class that
// answers more overrides queryInterfaceExtra.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<FirstInterface*>(this));
    } else if (!(FindInterface<Interfaces>(riid, ppv) || ...)) {
      if (!queryInterfaceExtra(riid, ppv)) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // Current count; for tests.
  ULONG RefCount() const { return refs_.load(std::memory_order_relaxed); }

  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 protected:
  virtual ~ComObject() = default;
  // Hook for interfaces answered beyond the listed ones; sets *ppv and returns true.
  virtual bool queryInterfaceExtra(REFIID, void**) { return false; }

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  template <class I>
  bool FindInterface(REFIID riid, void** ppv) {
    if (riid != uuidof<I>()) return false;
    *ppv = static_cast<I*>(this);
    return true;
  }

  std::atomic<ULONG> refs_{0};
};

// Creates an implementation object and returns the first reference to it.
template <class T, class... Args>
ComPtr<T> makeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}
