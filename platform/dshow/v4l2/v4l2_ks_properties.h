// Tarnelo's kernel-streaming property sets (device/control_sets.h) over a V4L2 device's
// controls.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/device/control_sets.h"
#include "platform/dshow/v4l2/v4l2_controls.h"

// The sets over one device's controls, reaching them with VIDIOC_G_CTRL, VIDIOC_S_CTRL and
// VIDIOC_QUERYCTRL.
// Threads: the user-interface thread; the control list was read when the device was opened.
class V4l2KsProperties {
 public:
  V4l2KsProperties(const V4l2Node& node, const std::vector<V4l2Control>& controls)
      : access_(node), sets_(access_, controls) {}

  HRESULT get(REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned) const {
    return sets_.get(set, id, data, size, returned);
  }
  HRESULT set(REFGUID set, DWORD id, const void* data, DWORD size) {
    return sets_.set(set, id, data, size);
  }
  HRESULT query(REFGUID set, DWORD id, DWORD* support) const {
    return sets_.query(set, id, support);
  }

 private:
  class Access final : public DeviceControlAccess {
   public:
    explicit Access(const V4l2Node& node) : node_(node) {}
    HRESULT readControl(std::uint32_t id, std::int32_t* value) const override;
    HRESULT writeControl(std::uint32_t id, std::int32_t value) override;
    HRESULT describeControl(std::uint32_t id, DeviceControl* now) const override;

   private:
    const V4l2Node& node_;
  };

  Access access_;
  DeviceControlSets sets_;
};
