// The controls of a V4L2 device: their descriptions, values and menus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/v4l2/v4l2_node.h"

struct V4l2MenuItem {
  std::uint32_t index = 0;
  // The item's name; for an integer menu its value in decimal.
  std::string name;
};

// One control as VIDIOC_QUERYCTRL describes it.
struct V4l2Control {
  std::uint32_t id = 0;
  std::uint32_t type = 0;  // V4L2_CTRL_TYPE_*
  std::string name;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  std::int32_t defaultValue = 0;
  std::uint32_t flags = 0;  // V4L2_CTRL_FLAG_*
  // The items a menu offers (VIDIOC_QUERYMENU), in index order; empty for other types.
  std::vector<V4l2MenuItem> menu;
};

// Every control of the node, in the driver's order (control class headings included),
// skipping disabled ones. A driver without V4L2_CTRL_FLAG_NEXT_CTRL is asked for the
// standard user controls one by one.
std::vector<V4l2Control> queryV4l2Controls(const V4l2Node& node);

// The control's description as it is now (flags change: an automatic mode makes its manual
// control inactive). Returns 0 or -errno.
int queryV4l2Control(const V4l2Node& node, std::uint32_t id, V4l2Control* out);

// VIDIOC_G_CTRL and VIDIOC_S_CTRL. Return 0 or -errno.
int getV4l2Control(const V4l2Node& node, std::uint32_t id, std::int32_t* value);
int setV4l2Control(const V4l2Node& node, std::uint32_t id, std::int32_t value);

// The control with `id` in `controls`, or null.
const V4l2Control* findV4l2Control(const std::vector<V4l2Control>& controls, std::uint32_t id);
