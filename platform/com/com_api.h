// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// COM services: apartments, object creation through a class registry, task memory.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;

// Initialises COM for the calling thread. The first call on a thread gives S_OK, later
// calls with the same model S_FALSE, a call with the other model RPC_E_CHANGED_MODE.
// Each successful call is balanced by one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();
// True while the calling thread has COM initialised.
bool CoIsInitialized();

// Creates an object of a registered class. Needs COM on the calling thread
// (CO_E_NOTINITIALIZED otherwise). Aggregation is not supported.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);

// A class factory: creates an object and queries it for riid into *ppv.
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

// Registers (or replaces) the factory of a class. Thread-safe.
void CoRegisterClass(REFCLSID clsid, ClassFactory factory);
void CoUnregisterClass(REFCLSID clsid);

// Replaces the factory of one class for the length of a scope (tests), then restores
// whatever was registered before. Scopes nest.
class ScopedClassOverride {
 public:
  ScopedClassOverride(REFCLSID clsid, ClassFactory factory);
  ~ScopedClassOverride();
  ScopedClassOverride(const ScopedClassOverride&) = delete;
  ScopedClassOverride& operator=(const ScopedClassOverride&) = delete;

 private:
  CLSID clsid_;
  ClassFactory previous_;
};

// Registers a class at program start: `static ClassRegistration reg(CLSID_X, factory);`
struct ClassRegistration {
  ClassRegistration(REFCLSID clsid, ClassFactory factory) {
    CoRegisterClass(clsid, std::move(factory));
  }
};
