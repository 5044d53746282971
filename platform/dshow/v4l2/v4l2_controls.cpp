// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Reading the controls of a V4L2 device.
#include "platform/dshow/v4l2/v4l2_controls.h"

#include <linux/videodev2.h>

#include <cstring>

namespace {

// Bounds the walk, against a driver that never says "no more".
constexpr int kMaxControls = 4096;

// Stops at the first NUL or at `size`, so a name filling its whole field needs no terminator.
std::string fixedString(const unsigned char* s, std::size_t size) {
  const char* c = reinterpret_cast<const char*>(s);
  return std::string(c, strnlen(c, size));
}

// Leaves the menu empty; readMenu or the caller fills it.
V4l2Control fromQuery(const v4l2_queryctrl& q) {
  V4l2Control c;
  c.id = q.id;
  c.type = q.type;
  c.name = fixedString(q.name, sizeof(q.name));
  c.minimum = q.minimum;
  c.maximum = q.maximum;
  c.step = q.step;
  c.defaultValue = q.default_value;
  c.flags = q.flags;
  return c;
}

void readMenu(const V4l2Node& node, V4l2Control* c) {
  if (c->type != V4L2_CTRL_TYPE_MENU && c->type != V4L2_CTRL_TYPE_INTEGER_MENU) return;
  // The sign test comes first, so the subtraction cannot overflow. A menu with an implausible
  // range stays empty instead of costing thousands of calls.
  if (c->minimum < 0 || c->maximum < c->minimum || c->maximum - c->minimum > kMaxControls) return;
  for (std::int32_t i = c->minimum; i <= c->maximum; ++i) {
    v4l2_querymenu m{};
    m.id = c->id;
    m.index = std::uint32_t(i);
    // Menus may have holes: an index the driver refuses is not offered.
    if (node.ioctl(VIDIOC_QUERYMENU, &m) < 0) continue;
    // Items keep the driver's index, which differs from their position once there are holes:
    // indexes 0, 1 and 3 sit at 0, 1 and 2. Integer menus carry a number, shown as text.
    c->menu.push_back({m.index, c->type == V4L2_CTRL_TYPE_MENU
                                    ? fixedString(m.name, sizeof(m.name))
                                    : std::to_string(static_cast<long long>(m.value))});
  }
}

}  // namespace

std::vector<V4l2Control> queryV4l2Controls(const V4l2Node& node) {
  std::vector<V4l2Control> controls;
  auto add = [&](const v4l2_queryctrl& q) {
    if (q.flags & V4L2_CTRL_FLAG_DISABLED) return;
    V4l2Control c = fromQuery(q);
    readMenu(node, &c);
    controls.push_back(std::move(c));
  };

  v4l2_queryctrl q{};
  // With this flag the driver answers with the first control whose id is above the one given, and
  // writes that id into q.id.
  q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  int r = node.ioctl(VIDIOC_QUERYCTRL, &q);
  if (r >= 0) {
    for (int n = 0; r >= 0 && n < kMaxControls; ++n) {
      add(q);
      const std::uint32_t previous = q.id;
      q = v4l2_queryctrl{};
      // Asks for the control after the previous one: 0x00980900 becomes 0x80980900. The struct is
      // cleared first so that nothing of the last answer is sent back.
      q.id = previous | V4L2_CTRL_FLAG_NEXT_CTRL;
      r = node.ioctl(VIDIOC_QUERYCTRL, &q);
    }
    return controls;
  }
  // Reached only when the very first query failed. Gaps in the id range are normal here, so a
  // refused id is passed over.
  for (std::uint32_t id = V4L2_CID_BASE; id < V4L2_CID_LASTP1; ++id) {
    q = v4l2_queryctrl{};
    q.id = id;
    if (node.ioctl(VIDIOC_QUERYCTRL, &q) >= 0) add(q);
  }
  return controls;
}

int queryV4l2Control(const V4l2Node& node, std::uint32_t id, V4l2Control* out) {
  v4l2_queryctrl q{};
  q.id = id;
  if (int r = node.ioctl(VIDIOC_QUERYCTRL, &q); r < 0) return r;
  // The menu is not read again: the items `out` already has are carried over the new description.
  // On failure `out` is untouched.
  std::vector<V4l2MenuItem> menu = std::move(out->menu);
  *out = fromQuery(q);
  out->menu = std::move(menu);
  return 0;
}

int getV4l2Control(const V4l2Node& node, std::uint32_t id, std::int32_t* value) {
  v4l2_control c{};
  c.id = id;
  // On failure *value keeps what it held.
  if (int r = node.ioctl(VIDIOC_G_CTRL, &c); r < 0) return r;
  *value = c.value;
  return 0;
}

int setV4l2Control(const V4l2Node& node, std::uint32_t id, std::int32_t value) {
  v4l2_control c{};
  c.id = id;
  c.value = value;
  return node.ioctl(VIDIOC_S_CTRL, &c);
}

// The pointer is into `controls` and lasts only until that vector is changed or destroyed.
const V4l2Control* findV4l2Control(const std::vector<V4l2Control>& controls, std::uint32_t id) {
  for (const V4l2Control& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}
