// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// IKsPropertySet access to a camera's controls: values, descriptions and menus.
#include "platform/dshow/device/control_sets.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace {

// Serves a camera's controls as property sets: get() picks a reader by set GUID for values,
// descriptions, menus or whole states, set() writes values only, and query() tells which of these
// a control allows. Controls are looked up in the list made at opening, and current values and
// limits are fetched through access_. Results are built in local structures and copied out
// bytewise, so the caller's buffer needs no particular alignment.
void copyName(const std::string& from, char (&to)[32]) {
  std::memset(to, 0, sizeof(to));
  // Copies at most 31 bytes, so the zeroed last byte always ends the string: a 40-byte name keeps
  // its first 31.
  std::memcpy(to, from.data(), std::min(from.size(), sizeof(to) - 1));
}

// Buttons and class headings carry no value to read.
bool readable(const DeviceControl& c) {
  return c.type != V4L2_CTRL_TYPE_BUTTON && c.type != V4L2_CTRL_TYPE_CTRL_CLASS &&
         !(c.flags & V4L2_CTRL_FLAG_WRITE_ONLY);
}

// A button passes although it is not readable: writing to it triggers its action.
bool writable(const DeviceControl& c) {
  return c.type != V4L2_CTRL_TYPE_CTRL_CLASS && !(c.flags & V4L2_CTRL_FLAG_READ_ONLY);
}

bool isMenu(const DeviceControl& c) {
  return c.type == V4L2_CTRL_TYPE_MENU || c.type == V4L2_CTRL_TYPE_INTEGER_MENU;
}

// Identity, name and menu size come from the listed control; limits, default and flags come from
// `now`, which may be fresher.
TarneloV4l2ControlInfo infoOf(const DeviceControl& listed, const DeviceControl& now) {
  TarneloV4l2ControlInfo info{};
  info.id = listed.id;
  info.type = listed.type;
  info.minimum = now.minimum;
  info.maximum = now.maximum;
  info.step = now.step;
  info.defaultValue = now.defaultValue;
  info.flags = now.flags;
  info.menuItems = DWORD(listed.menu.size());
  copyName(listed.name, info.name);
  return info;
}

}  // namespace

// Each reading keeps its own result codes, so one control's failure does not stop the rest.
void DeviceControlAccess::readControls(std::vector<ControlReading>* readings) const {
  for (ControlReading& r : *readings) {
    r.described = describeControl(r.id, &r.now);
    if (r.wantValue) r.read = readControl(r.id, &r.value);
  }
}

const DeviceControl* DeviceControlSets::find(DWORD id) const {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [&](const DeviceControl& c) { return c.id == id; });
  return it != controls_.end() ? &*it : nullptr;
}

HRESULT DeviceControlSets::get(REFGUID set, DWORD id, void* data, DWORD size,
                               DWORD* returned) const {
  if (set == PROPSETID_TarneloV4l2Control) return getValue(id, data, size, returned);
  if (set == PROPSETID_TarneloV4l2ControlInfo) return getInfo(id, data, size, returned);
  if (set == PROPSETID_TarneloV4l2ControlMenu) return getMenu(id, data, size, returned);
  if (set == PROPSETID_TarneloV4l2ControlState) return getState(id, data, size, returned);
  return E_PROP_SET_UNSUPPORTED;
}

HRESULT DeviceControlSets::getValue(DWORD id, void* data, DWORD size, DWORD* returned) const {
  const DeviceControl* c = find(id);
  if (!c || !readable(*c)) return E_PROP_ID_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (size < sizeof(LONG)) return E_INVALIDARG;
  std::int32_t value = 0;
  if (const HRESULT hr = access_.readControl(id, &value); FAILED(hr)) return hr;
  const LONG v = value;
  std::memcpy(data, &v, sizeof(v));
  if (returned) *returned = sizeof(v);
  return S_OK;
}

// Without the flag this is a plain lookup. With it, the result is the control listed after the
// given id, or the first for id 0. For a list of 10, 20, 30, the flag alone gives 10, the flag
// with 10 gives 20, and the flag with 30 gives null, which ends a caller's walk. The order is the
// list's, not numeric, and an id not in the list also gives null.
const DeviceControl* DeviceControlSets::infoControl(DWORD id) const {
  if (!(id & kTarneloV4l2NextControl)) return find(id);
  const DWORD after = id & ~kTarneloV4l2NextControl;
  auto it = controls_.begin();
  if (after != 0) {
    it = std::find_if(controls_.begin(), controls_.end(),
                      [&](const DeviceControl& x) { return x.id == after; });
    if (it != controls_.end()) ++it;
  }
  return it != controls_.end() ? &*it : nullptr;
}

HRESULT DeviceControlSets::getInfo(DWORD id, void* data, DWORD size, DWORD* returned) const {
  const DeviceControl* c = infoControl(id);
  if (!c) return E_PROP_ID_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (size < sizeof(TarneloV4l2ControlInfo)) return E_INVALIDARG;

  // The range and flags as they are now: an automatic mode switched on makes its manual value
  // inactive, and a driver may change a range (one control's limits set by another).
  DeviceControl now = *c;
  // A failed call may have left `now` partly filled, so it is reset to the listed description.
  if (FAILED(access_.describeControl(c->id, &now))) now = *c;
  const TarneloV4l2ControlInfo info = infoOf(*c, now);
  std::memcpy(data, &info, sizeof(info));
  if (returned) *returned = sizeof(info);
  return S_OK;
}

HRESULT DeviceControlSets::getMenu(DWORD id, void* data, DWORD size, DWORD* returned) const {
  const DeviceControl* c = find(id);
  if (!c || !isMenu(*c)) return E_PROP_ID_UNSUPPORTED;
  const DWORD needed = DWORD(c->menu.size() * sizeof(TarneloV4l2MenuItem));
  // A null buffer is a size query and succeeds with the needed size; a buffer that is too short
  // gets the same size with kHresultMoreData. Both need `returned`, which is otherwise optional.
  if (!data || size < needed) {
    if (!returned) return E_POINTER;
    *returned = needed;
    return data ? kHresultMoreData : S_OK;
  }
  auto* out = static_cast<BYTE*>(data);
  for (const DeviceMenuItem& m : c->menu) {
    // Value-initialised so that members not set here reach the caller as zero.
    TarneloV4l2MenuItem item{};
    item.index = m.index;
    copyName(m.name, item.name);
    std::memcpy(out, &item, sizeof(item));
    out += sizeof(item);
  }
  if (returned) *returned = needed;
  return S_OK;
}

HRESULT DeviceControlSets::getState(DWORD id, void* data, DWORD size, DWORD* returned) const {
  std::vector<const DeviceControl*> which;
  // Id 0 asks for the states of the whole list, in list order, in one call.
  if (id == 0) {
    for (const DeviceControl& c : controls_)
      which.push_back(&c);
  } else if (const DeviceControl* c = find(id)) {
    which.push_back(c);
  } else {
    return E_PROP_ID_UNSUPPORTED;
  }
  const DWORD needed = DWORD(which.size() * sizeof(TarneloV4l2ControlState));
  if (!data || size < needed) {
    if (!returned) return E_POINTER;
    *returned = needed;
    return data ? kHresultMoreData : S_OK;
  }
  std::vector<ControlReading> readings(which.size());
  for (std::size_t i = 0; i < which.size(); ++i) {
    readings[i].id = which[i]->id;
    // Unreadable controls are still described, but their value is not asked for.
    readings[i].wantValue = readable(*which[i]);
    readings[i].now = *which[i];
    // Starts as a failure, so an entry that is never read cannot pass for a value of 0.
    readings[i].read = E_PROP_ID_UNSUPPORTED;
  }
  access_.readControls(&readings);
  auto* out = static_cast<BYTE*>(data);
  for (std::size_t i = 0; i < which.size(); ++i) {
    const ControlReading& r = readings[i];
    TarneloV4l2ControlState state{};
    // Falls back to the listed description when the control could not be described now.
    state.info = infoOf(*which[i], SUCCEEDED(r.described) ? r.now : *which[i]);
    state.valueResult = r.wantValue ? r.read : E_PROP_ID_UNSUPPORTED;
    // A failed read gives 0, so valueResult must be checked before the value is used. The call
    // itself still returns S_OK, and one bad control does not hide the others.
    state.value = SUCCEEDED(state.valueResult) ? r.value : 0;
    std::memcpy(out, &state, sizeof(state));
    out += sizeof(state);
  }
  if (returned) *returned = needed;
  return S_OK;
}

HRESULT DeviceControlSets::set(REFGUID set, DWORD id, const void* data, DWORD size) {
  if (set == PROPSETID_TarneloV4l2ControlInfo || set == PROPSETID_TarneloV4l2ControlMenu ||
      set == PROPSETID_TarneloV4l2ControlState)
    return E_PROP_ID_UNSUPPORTED;  // descriptions and states are read-only
  if (set != PROPSETID_TarneloV4l2Control) return E_PROP_SET_UNSUPPORTED;
  const DeviceControl* c = find(id);
  if (!c || !writable(*c)) return E_PROP_ID_UNSUPPORTED;
  if (!data) return E_POINTER;
  // A larger buffer is accepted, but only its first LONG is used.
  if (size < sizeof(LONG)) return E_INVALIDARG;
  LONG value;
  std::memcpy(&value, data, sizeof(value));
  return access_.writeControl(id, value);
}

HRESULT DeviceControlSets::query(REFGUID set, DWORD id, DWORD* support) const {
  if (!support) return E_POINTER;
  const bool info = set == PROPSETID_TarneloV4l2ControlInfo;
  const bool menu = set == PROPSETID_TarneloV4l2ControlMenu;
  if (set == PROPSETID_TarneloV4l2ControlState) {
    // Id 0 is accepted here because getState() takes it as the whole list.
    if (id != 0 && !find(id)) return E_PROP_ID_UNSUPPORTED;
    *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }
  if (set != PROPSETID_TarneloV4l2Control && !info && !menu) return E_PROP_SET_UNSUPPORTED;
  // Descriptions are resolved as in getInfo(), so an id with the next-control flag can be queried
  // too.
  const DeviceControl* c = info ? infoControl(id) : find(id);
  if (!c || (menu && !isMenu(*c))) return E_PROP_ID_UNSUPPORTED;
  if (info || menu) {
    *support = KSPROPERTY_SUPPORT_GET;
  } else {
    *support =
        (readable(*c) ? KSPROPERTY_SUPPORT_GET : 0) | (writable(*c) ? KSPROPERTY_SUPPORT_SET : 0);
    // Neither readable nor writable, as a class heading is: reported as unsupported instead of as
    // success with no access.
    if (*support == 0) return E_PROP_ID_UNSUPPORTED;
  }
  return S_OK;
}
