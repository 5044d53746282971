// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Following a PipeWire node's Props: a subscribed proxy of the node, and the changed values
// told on the user-interface thread.
#include "platform/dshow/pipewire/pipewire_props_watch.h"

#include <spa/param/param.h>

#include <utility>

PipeWirePropsWatch::~PipeWirePropsWatch() {
  end();
}

void PipeWirePropsWatch::setting(std::uint32_t id, std::int32_t value) {
  pw_thread_loop_lock(session_.loop());
  if (proxy_) known_[id] = value;
  pw_thread_loop_unlock(session_.loop());
}

HRESULT PipeWirePropsWatch::start() {
  static const pw_node_events events = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.param = onParam;
    return e;
  }();
  pw_thread_loop_lock(session_.loop());
  known_.clear();
  first_ = true;
  // A registry of our own on the session's connection: binding needs one, and the node's id
  // is enough to bind it.
  registry_ = pw_core_get_registry(session_.core(), PW_VERSION_REGISTRY, 0);
  if (registry_)
    proxy_ = static_cast<pw_node*>(
        pw_registry_bind(registry_, node_, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (proxy_) {
    pw_node_add_listener(proxy_, &listener_, &events, this);
    std::uint32_t ids[] = {SPA_PARAM_Props};
    pw_node_subscribe_params(proxy_, ids, 1);
  }
  pw_thread_loop_unlock(session_.loop());
  if (proxy_) return S_OK;
  stop();
  return kHresultDeviceNotConnected;
}

void PipeWirePropsWatch::stop() {
  pw_thread_loop_lock(session_.loop());
  if (proxy_) {
    spa_hook_remove(&listener_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(proxy_));
  }
  proxy_ = nullptr;
  if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  registry_ = nullptr;
  // Nothing posts any more: the listener is gone.
  pw_thread_loop_unlock(session_.loop());
}

void PipeWirePropsWatch::onParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t,
                                 const spa_pod* param) {
  auto* w = static_cast<PipeWirePropsWatch*>(data);
  if (id != SPA_PARAM_Props || !param) return;
  std::vector<DWORD> changed;
  for (const PipeWireControl& c : w->controls_) {
    const auto value = valueInProps(param, c);
    if (!value) {
      if (w->first_) changed.push_back(c.control.id);
      continue;
    }
    const auto known = w->known_.find(c.control.id);
    if (w->first_ || known == w->known_.end() || known->second != *value)
      changed.push_back(c.control.id);
    w->known_[c.control.id] = *value;
  }
  w->first_ = false;
  w->post(std::move(changed));
}
