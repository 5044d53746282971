// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWire node properties as V4L2 controls.
#include "platform/dshow/pipewire/pipewire_controls.h"

#include <linux/videodev2.h>
#include <spa/param/props.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <iterator>

namespace {

// The properties of their own that PipeWire's V4L2 support gives some controls.
struct Named {
  // The SPA_PROP_ key used in the node's PropInfo and Props objects.
  std::uint32_t property;
  std::uint32_t control;
};
// Searched before the custom range in controlId. A property listed here keeps its own key in
// PipeWireControl::property, so reads and writes still address the node by that key.
constexpr Named kNamed[] = {
    {SPA_PROP_brightness, V4L2_CID_BRIGHTNESS},
    {SPA_PROP_contrast, V4L2_CID_CONTRAST},
    {SPA_PROP_saturation, V4L2_CID_SATURATION},
    {SPA_PROP_hue, V4L2_CID_HUE},
    {SPA_PROP_gamma, V4L2_CID_GAMMA},
    {SPA_PROP_exposure, V4L2_CID_EXPOSURE_ABSOLUTE},
    {SPA_PROP_gain, V4L2_CID_GAIN},
    {SPA_PROP_sharpness, V4L2_CID_SHARPNESS},
};

// The V4L2 id of a property; 0 for a property that is no camera control.
std::uint32_t controlId(std::uint32_t property) {
  const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                  [&](const Named& n) { return n.property == property; });
  if (named != std::end(kNamed)) return named->control;
  // The comparison is strict because the start value itself would give 0, which callers take as no
  // control. Keys below the range that kNamed lacks, such as volume, also end as 0.
  if (property > SPA_PROP_START_CUSTOM) return property - SPA_PROP_START_CUSTOM;
  return 0;
}

// The result points into the object and is not a copy, so it is usable only while the param's
// memory lives.
const spa_pod* find(const spa_pod* object, std::uint32_t key) {
  const spa_pod_prop* prop = spa_pod_find_prop(object, nullptr, key);
  return prop ? &prop->value : nullptr;
}

// The menu a labels struct (value, label, value, label ...) gives.
std::vector<DeviceMenuItem> menuOfLabels(const spa_pod* labels) {
  std::vector<DeviceMenuItem> menu;
  if (!labels || !spa_pod_is_struct(labels)) return menu;
  // Holds a value still waiting for its label, and is empty when a value is expected next. The
  // struct (0, "Off", 1, "On") passes through value, label, value, label and gives the items 0 and
  // 1.
  std::optional<std::int32_t> index;
  const void* body = SPA_POD_BODY_CONST(labels);
  const std::uint32_t size = SPA_POD_BODY_SIZE(labels);
  // spa_pod_is_inside checks each item against the struct's size before it is read, so a truncated
  // struct ends the loop.
  for (auto* item = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, item);
       item = static_cast<const spa_pod*>(spa_pod_next(item))) {
    std::int32_t value = 0;
    const char* label = nullptr;
    if (!index && spa_pod_get_int(item, &value) == 0) {
      index = value;
    } else if (index && spa_pod_get_string(item, &label) == 0) {
      // A negative value cannot be an unsigned menu index, so that pair is dropped and the rest
      // kept.
      if (*index >= 0) menu.push_back({std::uint32_t(*index), label});
      index.reset();
    } else {
      // Anything out of turn discards the whole menu, and controlOfPropInfo then treats the
      // property as a plain integer.
      return {};
    }
  }
  return menu;
}

}  // namespace

// Works in stages: the id decides whether this is a camera control, the description or name labels
// it, and the type pod gives its kind, default and limits. A missing id or type, or a value type
// other than Bool or Int, gives nothing.
std::optional<PipeWireControl> controlOfPropInfo(const spa_pod* param) {
  if (!param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_PropInfo)) return std::nullopt;
  std::uint32_t property = 0;
  const spa_pod* idPod = find(param, SPA_PROP_INFO_id);
  if (!idPod || spa_pod_get_id(idPod, &property) < 0) return std::nullopt;
  PipeWireControl c;
  c.property = property;
  c.control.id = controlId(property);
  if (c.control.id == 0) return std::nullopt;

  const char* name = nullptr;
  const spa_pod* text = find(param, SPA_PROP_INFO_description);
  if (!text || spa_pod_get_string(text, &name) < 0) {
    text = find(param, SPA_PROP_INFO_name);
    if (!text || spa_pod_get_string(text, &name) < 0) name = nullptr;
  }
  // An unlabelled control is still offered, under its V4L2 id in decimal.
  c.control.name = name ? name : "Control " + std::to_string(c.control.id);

  const spa_pod* type = find(param, SPA_PROP_INFO_type);
  if (!type) return std::nullopt;
  std::uint32_t count = 0, choice = SPA_CHOICE_None;
  // Unwraps a choice into its array of values. A plain pod comes back as itself, with a count of 1
  // and SPA_CHOICE_None.
  const spa_pod* values = spa_pod_get_values(type, &count, &choice);
  if (!values || count == 0) return std::nullopt;
  if (SPA_POD_TYPE(values) == SPA_TYPE_Bool) {
    c.flag = true;
    c.control.type = V4L2_CTRL_TYPE_BOOLEAN;
    c.control.minimum = 0;
    c.control.maximum = 1;
    // A Bool's body is a 32-bit integer, and any value but 0 becomes 1.
    c.control.defaultValue = *static_cast<const std::int32_t*>(SPA_POD_BODY_CONST(values)) ? 1 : 0;
    return c;
  }
  if (SPA_POD_TYPE(values) != SPA_TYPE_Int) return std::nullopt;
  const auto* ints = static_cast<const std::int32_t*>(SPA_POD_BODY_CONST(values));
  // The first value of a choice is its default, and for a plain Int it is the single value.
  c.control.defaultValue = ints[0];
  c.control.menu = menuOfLabels(find(param, SPA_PROP_INFO_labels));
  if (!c.control.menu.empty()) {
    c.control.type = V4L2_CTRL_TYPE_MENU;
    // Uses the first and last entries in list order, which are the smallest and largest when the
    // node lists its labels ascending.
    c.control.minimum = std::int32_t(c.control.menu.front().index);
    c.control.maximum = std::int32_t(c.control.menu.back().index);
    return c;
  }
  c.control.type = V4L2_CTRL_TYPE_INTEGER;
  // The layout is default, minimum, maximum and, for a Step choice, the step. A Range of 128, 0,
  // 255 gives the default 128 and the limits 0 to 255.
  if ((choice == SPA_CHOICE_Range || choice == SPA_CHOICE_Step) && count >= 3) {
    c.control.minimum = ints[1];
    c.control.maximum = ints[2];
    // A step of 0 or less is ignored and the field keeps its initial value.
    if (choice == SPA_CHOICE_Step && count >= 4 && ints[3] > 0) c.control.step = ints[3];
  } else {
    // Without a range the single known value serves as both limits.
    c.control.minimum = c.control.maximum = ints[0];
  }
  return c;
}

std::optional<std::int32_t> valueInProps(const spa_pod* props, const PipeWireControl& control) {
  if (!props || !spa_pod_is_object_type(props, SPA_TYPE_OBJECT_Props)) return std::nullopt;
  const spa_pod* value = find(props, control.property);
  if (!value) return std::nullopt;
  bool flag = false;
  std::int32_t number = 0;
  // The getters fail on a pod of another type, so trying Bool and then Int finds the type actually
  // stored, whatever control.flag says.
  if (spa_pod_get_bool(value, &flag) == 0) return flag ? 1 : 0;
  if (spa_pod_get_int(value, &number) == 0) return number;
  return std::nullopt;
}

// The pod is built in the builder's buffer and the returned pointer refers to it, so the buffer
// must outlive the use of the result. PipeWireDeviceSource::writeControl keeps both on its stack
// until the parameter is sent.
const spa_pod* buildPropsParam(spa_pod_builder* builder, const PipeWireControl& control,
                               std::int32_t value) {
  spa_pod_frame frame{};
  spa_pod_builder_push_object(builder, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
  spa_pod_builder_prop(builder, control.property, 0);
  // The value's type must match the one the node described, so a flag goes out as a Bool, with any
  // number but 0 as true.
  if (control.flag)
    spa_pod_builder_bool(builder, value != 0);
  else
    spa_pod_builder_int(builder, value);
  return static_cast<const spa_pod*>(spa_pod_builder_pop(builder, &frame));
}
