// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Video processing amplifier properties mapped to V4L2 controls and their automatic modes.
#include "platform/dshow/device/control_proc_amp.h"

#include <linux/videodev2.h>

#include <algorithm>

// Translates amplifier properties into reads and writes of a camera's controls. The table names
// the manual control and automatic mode of each property; find() resolves a row against the
// controls the camera listed, and range(), get() and set() work from the resulting pair.
// ColorEnable has no row, so those three handle it before calling find(). Ranges come from the
// listed descriptions alone, while values go through access_.
const std::vector<ProcAmpMapping>& procAmpMappings() {
  static const std::vector<ProcAmpMapping> mappings = {
      {VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS, 0},
      {VideoProcAmp_Contrast, V4L2_CID_CONTRAST, 0},
      {VideoProcAmp_Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
      {VideoProcAmp_Saturation, V4L2_CID_SATURATION, 0},
      {VideoProcAmp_Sharpness, V4L2_CID_SHARPNESS, 0},
      {VideoProcAmp_Gamma, V4L2_CID_GAMMA, 0},
      {VideoProcAmp_WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
      {VideoProcAmp_BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
      {VideoProcAmp_Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
  };
  return mappings;
}

namespace {

// Compares the item's own index, not its position: a V4L2 menu may skip indexes.
bool hasMenuItem(const DeviceControl& c, std::uint32_t index) {
  return std::any_of(c.menu.begin(), c.menu.end(),
                     [&](const DeviceMenuItem& m) { return m.index == index; });
}

// Null counts as not writable, so an absent automatic mode can be passed in directly.
bool writable(const DeviceControl* c) {
  return c && !(c->flags & V4L2_CTRL_FLAG_READ_ONLY);
}

}  // namespace

// The result points into the borrowed list, so it is valid only while that list is unchanged.
const DeviceControl* ControlProcAmp::findControl(std::uint32_t id) const {
  const auto it = std::find_if(controls_.begin(), controls_.end(),
                               [id](const DeviceControl& c) { return c.id == id; });
  return it != controls_.end() ? &*it : nullptr;
}

// The automatic mode is looked up only once the manual control is found. A camera with just the
// automatic control therefore yields two nulls, and the property counts as unsupported.
ControlProcAmp::Property ControlProcAmp::find(LONG property) const {
  for (const ProcAmpMapping& m : procAmpMappings()) {
    if (m.property != property) continue;
    Property p;
    p.control = findControl(m.control);
    if (p.control && m.autoMode) p.autoMode = findControl(m.autoMode);
    return p;
  }
  return {};
}

bool ControlProcAmp::colorEnableSupported() const {
  const DeviceControl* fx = findControl(V4L2_CID_COLORFX);
  return fx && hasMenuItem(*fx, V4L2_COLORFX_NONE) && hasMenuItem(*fx, V4L2_COLORFX_BW);
}

bool ControlProcAmp::any() const {
  if (colorEnableSupported()) return true;
  return std::any_of(procAmpMappings().begin(), procAmpMappings().end(),
                     [&](const ProcAmpMapping& m) { return find(m.property).control; });
}

HRESULT ControlProcAmp::range(LONG property, ProcAmpRange* out) const {
  if (!out) return E_POINTER;
  if (property == VideoProcAmp_ColorEnable) {
    if (!colorEnableSupported()) return E_PROP_ID_UNSUPPORTED;
    // Cannot be null here, since colorEnableSupported() has just found the same control.
    const DeviceControl* fx = findControl(V4L2_CID_COLORFX);
    *out = ProcAmpRange{0, 1, 1, fx->defaultValue == V4L2_COLORFX_BW ? 0 : 1,
                        VideoProcAmp_Flags_Manual};
    return S_OK;
  }
  const Property p = find(property);
  if (!p.control) return E_PROP_ID_UNSUPPORTED;
  out->min = p.control->minimum;
  out->max = p.control->maximum;
  // A listed step of 0 is reported as 1, so callers can divide by it.
  out->step = std::max(p.control->step, 1);
  out->defaultValue = p.control->defaultValue;
  // Each flag follows its own control: a read-only gain with a writable V4L2_CID_AUTOGAIN gives
  // Auto alone, and two read-only controls give 0.
  out->capsFlags = (writable(p.control) ? VideoProcAmp_Flags_Manual : 0) |
                   (writable(p.autoMode) ? VideoProcAmp_Flags_Auto : 0);
  return S_OK;
}

HRESULT ControlProcAmp::get(LONG property, LONG* value, LONG* flags) const {
  if (!value || !flags) return E_POINTER;
  if (property == VideoProcAmp_ColorEnable) {
    if (!colorEnableSupported()) return E_PROP_ID_UNSUPPORTED;
    std::int32_t fx = 0;
    if (HRESULT hr = access_.readControl(V4L2_CID_COLORFX, &fx); FAILED(hr)) return hr;
    *value = fx == V4L2_COLORFX_BW ? 0 : 1;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
  }
  const Property p = find(property);
  if (!p.control) return E_PROP_ID_UNSUPPORTED;
  // Stays 0 when there is no automatic mode, which makes the flags below Manual.
  std::int32_t automatic = 0;
  if (p.autoMode) {
    if (HRESULT hr = access_.readControl(p.autoMode->id, &automatic); FAILED(hr)) return hr;
  }
  std::int32_t v = 0;
  // Both reads finish before either output is written, so a failure leaves the caller's variables
  // untouched.
  if (HRESULT hr = access_.readControl(p.control->id, &v); FAILED(hr)) return hr;
  *value = v;
  *flags = automatic ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT ControlProcAmp::set(LONG property, LONG value, LONG flags) {
  if (property == VideoProcAmp_ColorEnable) {
    if (!colorEnableSupported()) return E_PROP_ID_UNSUPPORTED;
    if ((flags & VideoProcAmp_Flags_Auto) || value < 0 || value > 1) return E_INVALIDARG;
    // Writing 1 replaces whatever effect is active with "none", even one that already reads as 1.
    return access_.writeControl(V4L2_CID_COLORFX, value ? V4L2_COLORFX_NONE : V4L2_COLORFX_BW);
  }
  const Property p = find(property);
  if (!p.control) return E_PROP_ID_UNSUPPORTED;
  // Tested before the range, so Auto wins if both flags are given and the value is ignored.
  if (flags & VideoProcAmp_Flags_Auto) {
    if (!writable(p.autoMode)) return E_INVALIDARG;
    return access_.writeControl(p.autoMode->id, 1);
  }
  // Checked before the automatic mode is touched: with a range of 0 to 100, a value of 101 is
  // refused and the automatic mode stays on.
  if (value < p.control->minimum || value > p.control->maximum) return E_INVALIDARG;
  if (p.autoMode) {
    // The manual value is inactive, and some drivers refuse it, while the automatic mode is on.
    std::int32_t automatic = 0;
    if (HRESULT hr = access_.readControl(p.autoMode->id, &automatic); FAILED(hr)) return hr;
    if (automatic) {
      if (HRESULT hr = access_.writeControl(p.autoMode->id, 0); FAILED(hr)) return hr;
    }
  }
  return access_.writeControl(p.control->id, value);
}
