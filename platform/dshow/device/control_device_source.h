// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ControlDeviceSource: a device source whose controls are in V4L2's terms.
#pragma once

#include <functional>
#include <vector>

#include "platform/dshow/device/control_proc_amp.h"
#include "platform/dshow/device/control_sets.h"
#include "platform/dshow/device/control_watch.h"
#include "platform/dshow/device/device_source.h"

// What a camera with controls in V4L2's terms (a V4L2 device's own, a PipeWire node's
// properties) answers, once for every such source: the video processing amplifier
// (ControlProcAmp), Tarnelo's IKsPropertySet sets (DeviceControlSets), the changes its watch
// follows (IControlChangeNotify), and the controls page among the filter's pages. A source
// without any control has none of them.
//
// Threads: as DeviceSource says; the members below run on the user-interface thread.
class ControlDeviceSource : public DeviceSource {
 public:
  bool hasVideoProcAmp() const override { return controls_ && procAmp().any(); }
  HRESULT procAmpRange(LONG property, ProcAmpRange* out) const override;
  HRESULT getProcAmp(LONG property, LONG* value, LONG* flags) const override;
  HRESULT setProcAmp(LONG property, LONG value, LONG flags) override;

  bool hasKsProperties() const override { return controls_ && !controls_->empty(); }
  HRESULT getKsProperty(REFGUID set, DWORD id, void* data, DWORD size,
                        DWORD* returned) const override;
  HRESULT setKsProperty(REFGUID set, DWORD id, const void* data, DWORD size) override;
  HRESULT queryKsProperty(REFGUID set, DWORD id, DWORD* support) const override;

  bool watchesControls() const override { return watch_ && hasKsProperties(); }
  HRESULT adviseControlChanges(std::function<void(DWORD id)> changed, DWORD* cookie) override;
  HRESULT unadviseControlChanges(DWORD cookie) override;

  // The controls page when the device has controls.
  std::vector<CLSID> filterPropertyPages() const override;

 protected:
  ControlDeviceSource() = default;
  // Gives the controls `controls` lists (filled when the device is opened, not changed after),
  // what reaches them, and the watch that follows their changes elsewhere (null for none). All
  // three are borrowed for the source's life. Until it is called the source has no controls.
  void useControls(DeviceControlAccess& access, const std::vector<DeviceControl>& controls,
                   ControlWatch* watch) {
    access_ = &access;
    controls_ = &controls;
    watch_ = watch;
  }

 private:
  ControlProcAmp procAmp() const { return ControlProcAmp(*access_, *controls_); }
  DeviceControlSets sets() const { return DeviceControlSets(*access_, *controls_); }

  DeviceControlAccess* access_ = nullptr;
  const std::vector<DeviceControl>* controls_ = nullptr;
  ControlWatch* watch_ = nullptr;
};
