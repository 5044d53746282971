// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// COM apartments, the class registry and task memory.
#include "platform/com/com_api.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// model is meaningful only while count is above 0; the next first CoInitializeEx overwrites a
// stale one.
struct Apartment {
  int count = 0;
  DWORD model = 0;
};
thread_local Apartment tApartment;

struct Registry {
  std::mutex mutex;
  std::map<CLSID, ClassFactory, GuidLess> classes;
};

Registry& theRegistry() {
  static Registry registry;  // built on first use, so static registrations may run in any order
  return registry;
}

ClassFactory findFactory(REFCLSID clsid) {
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(clsid);
  // Returns a copy, so the factory runs after the lock is released and may itself create or
  // register classes; the mutex is not recursive.
  return it == r.classes.end() ? ClassFactory{} : it->second;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coinit) {
  // Other flag bits are dropped before models are compared: 0x6 gives 0x2, while 0x4 gives 0 and
  // so counts as multithreaded.
  DWORD model = coinit & COINIT_APARTMENTTHREADED;
  if (tApartment.count > 0) {
    // A refused call leaves count alone, so no CoUninitialize may balance it.
    if (tApartment.model != model) return RPC_E_CHANGED_MODE;
    ++tApartment.count;
    return S_FALSE;
  }
  tApartment.count = 1;
  tApartment.model = model;
  return S_OK;
}

void CoUninitialize() {
  if (tApartment.count > 0) --tApartment.count;
}

bool CoIsInitialized() {
  return tApartment.count > 0;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  ClassFactory factory = findFactory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  return factory(riid, ppv);
}

void* CoTaskMemAlloc(std::size_t size) {
  // malloc(0) may return null, which would look like a failed allocation.
  return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* p) {
  std::free(p);
}

void CoRegisterClass(REFCLSID clsid, ClassFactory factory) {
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  r.classes[clsid] = std::move(factory);
}

void CoUnregisterClass(REFCLSID clsid) {
  Registry& r = theRegistry();
  std::lock_guard lock(r.mutex);
  r.classes.erase(clsid);
}

ScopedClassOverride::ScopedClassOverride(REFCLSID clsid, ClassFactory factory)
    : clsid_(clsid), previous_(findFactory(clsid)) {
  CoRegisterClass(clsid, std::move(factory));
}

ScopedClassOverride::~ScopedClassOverride() {
  // Empty means no usable factory was found before the scope. Each scope restores what it found,
  // so overlapping ones must end in reverse order.
  if (previous_)
    CoRegisterClass(clsid_, std::move(previous_));
  else
    CoUnregisterClass(clsid_);
}
