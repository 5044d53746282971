// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The controls every camera in V4L2's terms answers, and its controls page.
#include "platform/dshow/device/control_device_source.h"

#include <utility>

// Each amplifier or property-set call builds a short-lived ControlProcAmp or DeviceControlSets
// over the borrowed control list and forwards to it; advising and unadvising go to the watch
// instead. The test on controls_ comes first in the forwarding methods because the helpers bind
// references to the list and its access, and both pointers are null until useControls() has run.
HRESULT ControlDeviceSource::procAmpRange(LONG property, ProcAmpRange* out) const {
  if (!controls_) return E_PROP_ID_UNSUPPORTED;
  return procAmp().range(property, out);
}

HRESULT ControlDeviceSource::getProcAmp(LONG property, LONG* value, LONG* flags) const {
  if (!controls_) return E_PROP_ID_UNSUPPORTED;
  return procAmp().get(property, value, flags);
}

HRESULT ControlDeviceSource::setProcAmp(LONG property, LONG value, LONG flags) {
  if (!controls_) return E_PROP_ID_UNSUPPORTED;
  return procAmp().set(property, value, flags);
}

HRESULT ControlDeviceSource::getKsProperty(REFGUID set, DWORD id, void* data, DWORD size,
                                           DWORD* returned) const {
  if (!controls_) return E_PROP_SET_UNSUPPORTED;
  return sets().get(set, id, data, size, returned);
}

HRESULT ControlDeviceSource::setKsProperty(REFGUID set, DWORD id, const void* data, DWORD size) {
  if (!controls_) return E_PROP_SET_UNSUPPORTED;
  return sets().set(set, id, data, size);
}

HRESULT ControlDeviceSource::queryKsProperty(REFGUID set, DWORD id, DWORD* support) const {
  if (!controls_) return E_PROP_SET_UNSUPPORTED;
  return sets().query(set, id, support);
}

HRESULT ControlDeviceSource::adviseControlChanges(std::function<void(DWORD id)> changed,
                                                  DWORD* cookie) {
  // Needs both a watch and a non-empty control list, so a null watch_ is never dereferenced below.
  if (!watchesControls()) return E_NOTIMPL;
  return watch_->advise(std::move(changed), cookie);
}

HRESULT ControlDeviceSource::unadviseControlChanges(DWORD cookie) {
  if (!watchesControls()) return E_NOTIMPL;
  return watch_->unadvise(cookie);
}

std::vector<CLSID> ControlDeviceSource::filterPropertyPages() const {
  // The page depends on the list having an entry, so a camera whose controls match no amplifier
  // property still offers it.
  if (!hasKsProperties()) return {};
  return {CLSID_TarneloCameraControlsPage};
}
