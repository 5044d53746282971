// Video processing amplifier properties mapped to V4L2 controls and their automatic modes.
#include "platform/dshow/v4l2/v4l2_proc_amp.h"

#include <linux/videodev2.h>

#include <algorithm>

#include "platform/dshow/v4l2/v4l2_error.h"

// Serves the amplifier properties by looking them up in a fixed table of V4L2 control ids and then
// in the list of controls the device reported. V4l2ProcAmp::range answers from that list alone,
// while get and set also call the driver. ColorEnable stays outside the table: range, get and set
// test for it first and translate between 0 or 1 and items of the colour effects menu. Driver
// errors arrive as negative errno values and leave as HRESULTs.
const std::vector<V4l2ProcAmpMapping>& v4l2ProcAmpMappings() {
  static const std::vector<V4l2ProcAmpMapping> mappings = {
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

bool hasMenuItem(const V4l2Control& c, std::uint32_t index) {
  return std::any_of(c.menu.begin(), c.menu.end(),
                     [&](const V4l2MenuItem& m) { return m.index == index; });
}

bool writable(const V4l2Control* c) {
  return c && !(c->flags & V4L2_CTRL_FLAG_READ_ONLY);
}

}  // namespace

// Both arguments are kept by reference, so the node and the list must outlive this object.
V4l2ProcAmp::V4l2ProcAmp(const V4l2Node& node, const std::vector<V4l2Control>& controls)
    : node_(node), controls_(controls) {}

// The pointers returned lead into controls_. An automatic mode is looked up only when the manual
// control exists, so a device with V4L2_CID_AUTOGAIN but no V4L2_CID_GAIN counts as having no gain
// property.
V4l2ProcAmp::Property V4l2ProcAmp::find(LONG property) const {
  for (const V4l2ProcAmpMapping& m : v4l2ProcAmpMappings()) {
    if (m.property != property) continue;
    Property p;
    p.control = findV4l2Control(controls_, m.control);
    if (p.control && m.autoMode) p.autoMode = findV4l2Control(controls_, m.autoMode);
    return p;
  }
  return {};
}

bool V4l2ProcAmp::colorEnableSupported() const {
  const V4l2Control* fx = findV4l2Control(controls_, V4L2_CID_COLORFX);
  return fx && hasMenuItem(*fx, V4L2_COLORFX_NONE) && hasMenuItem(*fx, V4L2_COLORFX_BW);
}

bool V4l2ProcAmp::any() const {
  if (colorEnableSupported()) return true;
  return std::any_of(v4l2ProcAmpMappings().begin(), v4l2ProcAmpMappings().end(),
                     [&](const V4l2ProcAmpMapping& m) { return find(m.property).control; });
}

HRESULT V4l2ProcAmp::range(LONG property, ProcAmpRange* out) const {
  if (!out) return E_POINTER;
  if (property == VideoProcAmp_ColorEnable) {
    if (!colorEnableSupported()) return E_PROP_ID_UNSUPPORTED;
    // Not null here, as colorEnableSupported has just found the same control. A default effect
    // other than black and white, sepia for one, is reported as 1.
    const V4l2Control* fx = findV4l2Control(controls_, V4L2_CID_COLORFX);
    *out = ProcAmpRange{0, 1, 1, fx->defaultValue == V4L2_COLORFX_BW ? 0 : 1,
                        VideoProcAmp_Flags_Manual};
    return S_OK;
  }
  const Property p = find(property);
  if (!p.control) return E_PROP_ID_UNSUPPORTED;
  out->min = p.control->minimum;
  out->max = p.control->maximum;
  // A step of 0 becomes 1, so a caller stepping from min to max advances.
  out->step = std::max(p.control->step, 1);
  out->defaultValue = p.control->defaultValue;
  // A read-only control adds no flag, so its range can be read while no mode is offered for it.
  // writable is false for null, which covers properties without an automatic mode.
  out->capsFlags = (writable(p.control) ? VideoProcAmp_Flags_Manual : 0) |
                   (writable(p.autoMode) ? VideoProcAmp_Flags_Auto : 0);
  return S_OK;
}

HRESULT V4l2ProcAmp::get(LONG property, LONG* value, LONG* flags) const {
  if (!value || !flags) return E_POINTER;
  if (property == VideoProcAmp_ColorEnable) {
    if (!colorEnableSupported()) return E_PROP_ID_UNSUPPORTED;
    std::int32_t fx = 0;
    if (int r = getV4l2Control(node_, V4L2_CID_COLORFX, &fx); r < 0) return hresultFromErrno(r);
    *value = fx == V4L2_COLORFX_BW ? 0 : 1;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
  }
  const Property p = find(property);
  if (!p.control) return E_PROP_ID_UNSUPPORTED;
  // Both reads must succeed before *value and *flags are written, so a failure leaves the caller's
  // variables as they were.
  std::int32_t automatic = 0;
  if (p.autoMode) {
    if (int r = getV4l2Control(node_, p.autoMode->id, &automatic); r < 0)
      return hresultFromErrno(r);
  }
  std::int32_t v = 0;
  if (int r = getV4l2Control(node_, p.control->id, &v); r < 0) return hresultFromErrno(r);
  *value = v;
  *flags = automatic ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT V4l2ProcAmp::set(LONG property, LONG value, LONG flags) {
  if (property == VideoProcAmp_ColorEnable) {
    if (!colorEnableSupported()) return E_PROP_ID_UNSUPPORTED;
    if ((flags & VideoProcAmp_Flags_Auto) || value < 0 || value > 1) return E_INVALIDARG;
    const int r =
        setV4l2Control(node_, V4L2_CID_COLORFX, value ? V4L2_COLORFX_NONE : V4L2_COLORFX_BW);
    return r < 0 ? hresultFromErrno(r) : S_OK;
  }
  const Property p = find(property);
  if (!p.control) return E_PROP_ID_UNSUPPORTED;
  // The Auto bit wins when both flags are set; value is then ignored and not even checked against
  // the range.
  if (flags & VideoProcAmp_Flags_Auto) {
    if (!writable(p.autoMode)) return E_INVALIDARG;
    const int r = setV4l2Control(node_, p.autoMode->id, 1);
    return r < 0 ? hresultFromErrno(r) : S_OK;
  }
  // Checked before the automatic mode is touched: with a range of 0 to 255, a value of 300 is
  // refused and the mode stays on.
  if (value < p.control->minimum || value > p.control->maximum) return E_INVALIDARG;
  if (p.autoMode) {
    // The manual value is inactive, and some drivers refuse it, while the automatic mode is on.
    std::int32_t automatic = 0;
    if (int r = getV4l2Control(node_, p.autoMode->id, &automatic); r < 0)
      return hresultFromErrno(r);
    if (automatic) {
      if (int r = setV4l2Control(node_, p.autoMode->id, 0); r < 0) return hresultFromErrno(r);
    }
  }
  const int r = setV4l2Control(node_, p.control->id, value);
  return r < 0 ? hresultFromErrno(r) : S_OK;
}
