// The video processing amplifier (IAMVideoProcAmp) over the V4L2 controls of the same meaning.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/v4l2/v4l2_controls.h"

// Which V4L2 controls serve one amplifier property.
struct V4l2ProcAmpMapping {
  LONG property;           // VideoProcAmp_*
  std::uint32_t control;   // the manual value
  std::uint32_t autoMode;  // the automatic mode (a boolean control), or 0
};

// Brightness, contrast, hue (with V4L2_CID_HUE_AUTO), saturation, sharpness, gamma, white
// balance (V4L2_CID_WHITE_BALANCE_TEMPERATURE with V4L2_CID_AUTO_WHITE_BALANCE), backlight
// compensation and gain (with V4L2_CID_AUTOGAIN). ColorEnable is V4L2_CID_COLORFX, see below.
const std::vector<V4l2ProcAmpMapping>& v4l2ProcAmpMappings();

// The amplifier of one device.
//
// ColorEnable has no control of its own in V4L2; on a device whose colour effects menu
// (V4L2_CID_COLORFX) offers both "none" and "black and white" it is 1 for any effect but black
// and white, and setting it chooses between those two.
//
// Setting a manual value (VideoProcAmp_Flags_Manual, or no flag) first switches the automatic
// mode off; setting VideoProcAmp_Flags_Auto switches it on and leaves the value alone.
//
// Threads: called on the user-interface thread; the controls it reads were listed when the
// device was opened and do not change.
class V4l2ProcAmp {
 public:
  V4l2ProcAmp(const V4l2Node& node, const std::vector<V4l2Control>& controls);

  // Whether the device has any of the properties.
  bool any() const;
  HRESULT range(LONG property, ProcAmpRange* out) const;
  HRESULT get(LONG property, LONG* value, LONG* flags) const;
  HRESULT set(LONG property, LONG value, LONG flags);

 private:
  struct Property {
    const V4l2Control* control = nullptr;
    const V4l2Control* autoMode = nullptr;
  };
  Property find(LONG property) const;
  bool colorEnableSupported() const;

  const V4l2Node& node_;
  const std::vector<V4l2Control>& controls_;
};
