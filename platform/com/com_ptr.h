// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ComPtr: our reference-counting smart pointer for COM interfaces.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/com/unknown.h"

// Holds one reference to a COM object. Clearing it (Clear, assigning nullptr, destruction)
// releases that reference. Thread-compatible: one ComPtr is used by one thread at a time.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on p.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Clear(); }

  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Clear();
    return *this;
  }

  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }

  void Clear() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out parameters of type T**: releases the current reference first.
  T** ReleaseAndGetAddressOf() {
    Clear();
    return &p_;
  }
  // For out parameters of type void** (QueryInterface, CoCreateInstance).
  void** ReleaseAndGetVoidAddress() {
    Clear();
    return reinterpret_cast<void**>(&p_);
  }

  // Queries this object for interface U.
  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!p_) {
      out.Clear();
      return E_POINTER;
    }
    return p_->QueryInterface(uuidof<U>(), out.ReleaseAndGetVoidAddress());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};
