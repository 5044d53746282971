// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Connecting to the PipeWire daemon and following its Video/Source nodes.
#include "platform/dshow/pipewire/pipewire_session.h"

#include <spa/utils/keys.h>
#include <spa/utils/result.h>

#include "platform/dshow/pipewire/portal_camera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// libpipewire's context set-up and tear-down (the user's name through getpwuid, loading and
// unloading its modules) are not safe on two threads at once; the device-list watch connects
// on the device monitor's thread while a listing may connect on the user-interface thread.
std::mutex& lifecycleMutex() {
  // A function-local static is made on first use, and the language makes that first use
  // thread-safe, so the mutex exists whichever thread connects first.
  static std::mutex mutex;
  return mutex;
}

void initPipeWireOnce() {
  // The static's initialiser runs pw_init exactly once; a second thread arriving meanwhile waits
  // here until it has finished.
  static const bool initialised = [] {
    pw_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
}

// Never returns null: a missing dictionary or key gives "". The callers rely on this when they
// compare the result, build strings from it or test its first character.
const char* lookup(const spa_dict* props, const char* key) {
  const char* value = props ? spa_dict_lookup(props, key) : nullptr;
  return value ? value : "";
}

// Waits on the loop (lock held) until `done` or the deadline. False on timeout.
template <class Done>
bool waitLocked(pw_thread_loop* loop, PipeWireDeadline deadline, Done done) {
  // The condition is tested before the deadline, so one that already holds succeeds even when the
  // deadline has passed. It is tested again after every wake-up, because a signal only says that
  // something changed.
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions of a millisecond, so 0.9 ms left counts as 0 and ends the wait.
    if (left.count() <= 0) return false;
    // The timed wait takes an absolute time on the loop's clock, so what is left is converted on
    // each pass: 250 ms becomes now + 250,000,000 ns. The wait releases the loop's lock while it
    // sleeps, which lets the loop thread deliver the events `done` looks for.
    timespec abstime{};
    pw_thread_loop_get_time(loop, &abstime, std::int64_t(left.count()) * SPA_NSEC_PER_MSEC);
    pw_thread_loop_timed_wait_full(loop, &abstime);
  }
  return true;
}

}  // namespace

// Builds the session in stages: the portal's connection if one is needed, loop, context, core,
// registry, and a first round trip. Any failure returns null with a text in `error`, and the
// destructor takes down whatever stages were reached. `accessCause` is written only when the
// portal grants no access, so a caller can tell that from other failures.
std::unique_ptr<PipeWireSession> PipeWireSession::connect(std::string* error,
                                                          std::string* accessCause,
                                                          PipeWireDeadline deadline) {
  initPipeWireOnce();
  // In a sandbox the daemon is reached through the connection the camera portal hands out.
  CameraPortalRemote remote;
  // This comes before the lifecycle lock is taken, so however long the portal takes, other
  // sessions can be made and destroyed meanwhile.
  if (cameraPortalInUse()) {
    remote = openCameraPortalRemote();
    if (!remote.granted()) {
      if (error) *error = "PipeWire: " + remote.cause();
      if (accessCause) *accessCause = remote.cause();
      return nullptr;
    }
  }
  // Made before the lock: a failure below releases the lock before the session goes.
  std::unique_ptr<PipeWireSession> s(new PipeWireSession());
  std::unique_lock lifecycle(lifecycleMutex());
  s->loop_ = pw_thread_loop_new("tarnelo-pipewire", nullptr);
  if (!s->loop_) {
    if (error) *error = "PipeWire: cannot make a loop";
    return nullptr;
  }
  s->context_ = pw_context_new(pw_thread_loop_get_loop(s->loop_), nullptr, 0);
  if (!s->context_ || pw_thread_loop_start(s->loop_) < 0) {
    if (error) *error = "PipeWire: cannot start the loop";
    return nullptr;
  }
  // From here the loop thread runs, and calls on its objects need its lock. It is held until both
  // listeners are hooked, so no event can be dispatched before there is someone to hear it.
  pw_thread_loop_lock(s->loop_);
  // release() gives up the descriptor because pw_context_connect_fd takes it over and closes it
  // itself, on failure too.
  s->core_ = remote.granted() ? pw_context_connect_fd(s->context_, remote.release(), nullptr, 0)
                              : pw_context_connect(s->context_, nullptr, 0);
  if (!s->core_) {
    // Saved first, since unlocking may change errno before the message is made.
    const int err = errno;
    pw_thread_loop_unlock(s->loop_);
    if (error) *error = std::string("PipeWire: cannot connect: ") + std::strerror(err);
    return nullptr;
  }
  // A hook keeps a pointer to its event table and not a copy, so the tables must outlive every
  // session; hence static. The session itself reaches the callbacks through the data pointer.
  static const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.done = onCoreDone;
    e.error = onCoreError;
    return e;
  }();
  static const pw_registry_events registryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    e.global_remove = onGlobalRemove;
    return e;
  }();
  pw_core_add_listener(s->core_, &s->coreListener_, &coreEvents, s.get());
  s->registry_ = pw_core_get_registry(s->core_, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(s->registry_, &s->registryListener_, &registryEvents, s.get());
  pw_thread_loop_unlock(s->loop_);
  // Released before the round trip so that a slow daemon does not hold up other sessions. It must
  // also be free before the return below, because the destructor takes the same mutex, which is
  // not recursive.
  lifecycle.unlock();
  // The daemon announces the existing globals before it answers this sync, so the node, port and
  // link lists are already filled when connect returns.
  if (!s->roundTrip(deadline)) {
    if (error) *error = "PipeWire: the daemon did not answer";
    return nullptr;
  }
  return s;
}

// Stopping the loop first ends its thread, so no callback can run while the rest is taken down and
// the loop's lock is not needed. The others go in reverse order of their making, the loop last
// because the context uses it. Each test allows for a session that connect left half made.
PipeWireSession::~PipeWireSession() {
  std::lock_guard lifecycle(lifecycleMutex());
  if (loop_) pw_thread_loop_stop(loop_);
  if (registry_) {
    spa_hook_remove(&registryListener_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  }
  if (core_) {
    spa_hook_remove(&coreListener_);
    pw_core_disconnect(core_);
  }
  if (context_) pw_context_destroy(context_);
  if (loop_) pw_thread_loop_destroy(loop_);
}

bool PipeWireSession::roundTrip(PipeWireDeadline deadline) {
  pw_thread_loop_lock(loop_);
  // Done events come back in order, so any number at or above `seq` answers this sync, too: when 7
  // is awaited, a `doneSeq_` of 8 will do. If the sync could not be sent (`seq` negative), only a
  // broken connection or the deadline ends the wait.
  const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
  const bool done =
      waitLocked(loop_, deadline, [&] { return broken_ || (seq >= 0 && doneSeq_ >= seq); }) &&
      !broken_;
  pw_thread_loop_unlock(loop_);
  return done;
}

// `done` runs on the calling thread with the loop's lock held, so it may read what the loop
// thread's callbacks write. A lost connection ends the wait early and gives false, even if `done`
// would hold.
bool PipeWireSession::waitUntil(PipeWireDeadline deadline, const std::function<bool()>& done) {
  pw_thread_loop_lock(loop_);
  const bool met = waitLocked(loop_, deadline, [&] { return broken_ || done(); }) && !broken_;
  pw_thread_loop_unlock(loop_);
  return met;
}

// Gives the format, as the bytes of a whole pod, of the first known link from `node` to an input
// node other than `except`. Empty when there is no such link, when it has no format yet or when
// the daemon does not answer in time.
std::vector<std::uint8_t> PipeWireSession::linkedFormat(std::uint32_t node, std::uint32_t except,
                                                        PipeWireDeadline deadline) {
  struct Reader {
    std::vector<std::uint8_t> format;
    bool told = false;
    spa_hook listener{};
  } reader;
  static const pw_link_events linkEvents = [] {
    pw_link_events e{};
    e.version = PW_VERSION_LINK_EVENTS;
    e.info = [](void* data, const pw_link_info* info) {
      auto* r = static_cast<Reader*>(data);
      if (!info || !(info->change_mask & PW_LINK_CHANGE_MASK_FORMAT)) return;
      r->told = true;
      if (!info->format) return;
      // Copied out because the pod belongs to the event, while the bytes are used after the
      // callback has returned.
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(info->format);
      r->format.assign(bytes, bytes + SPA_POD_SIZE(info->format));
    };
    return e;
  }();
  pw_thread_loop_lock(loop_);
  pw_link* link = nullptr;
  for (const Link& l : links_) {
    if (l.output != node || l.input == except) continue;
    link = static_cast<pw_link*>(
        pw_registry_bind(registry_, l.id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
    break;
  }
  if (link) pw_link_add_listener(link, &reader.listener, &linkEvents, &reader);
  pw_thread_loop_unlock(loop_);
  if (!link) return {};
  // A bound link tells its info before the daemon answers a later sync.
  const bool answered = roundTrip(deadline);
  pw_thread_loop_lock(loop_);
  // Done after a timeout as well: `reader` lives on this stack frame, and a late event would
  // otherwise write into it once the function has returned.
  spa_hook_remove(&reader.listener);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(link));
  pw_thread_loop_unlock(loop_);
  if (!answered) return {};
  // The move is spelled out because a member of a local, unlike the local itself, would be copied
  // on return.
  return std::move(reader.format);
}

std::vector<PipeWireMode> PipeWireSession::nodeModes(std::uint32_t id, PipeWireDeadline deadline) {
  std::vector<PipeWireMode> modes;
  // Each parameter may yield many modes or none; the node's own order is kept.
  for (const auto& param : nodeParams(id, SPA_PARAM_EnumFormat, deadline))
    for (PipeWireMode& mode : modesOfEnumFormat(reinterpret_cast<const spa_pod*>(param.data())))
      modes.push_back(mode);
  return modes;
}

std::vector<std::vector<std::uint8_t>> PipeWireSession::nodeParams(std::uint32_t id,
                                                                   std::uint32_t kind,
                                                                   PipeWireDeadline deadline) {
  struct Reader {
    std::uint32_t kind = 0;
    std::vector<std::vector<std::uint8_t>> params;
    spa_hook listener{};
  } reader;
  reader.kind = kind;
  static const pw_node_events nodeEvents = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.param = [](void* data, int, std::uint32_t param, std::uint32_t, std::uint32_t,
                 const spa_pod* pod) {
      auto* r = static_cast<Reader*>(data);
      // The loop thread fills the reader while the caller waits in roundTrip; parameters of
      // another kind are passed over.
      if (param != r->kind || !pod) return;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(pod);
      r->params.emplace_back(bytes, bytes + SPA_POD_SIZE(pod));
    };
    return e;
  }();
  pw_thread_loop_lock(loop_);
  auto* node = static_cast<pw_node*>(
      pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (node) {
    pw_node_add_listener(node, &reader.listener, &nodeEvents, &reader);
    // Index 0 and the largest count ask for all parameters of this kind, unfiltered. The sync that
    // follows is sent after this request, so its answer marks the end of the list.
    pw_node_enum_params(node, 0, kind, 0, std::uint32_t(-1), nullptr);
  }
  pw_thread_loop_unlock(loop_);
  if (!node) return {};
  const bool answered = roundTrip(deadline);
  pw_thread_loop_lock(loop_);
  spa_hook_remove(&reader.listener);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(node));
  pw_thread_loop_unlock(loop_);
  // Checked only after the clean-up. A list cut short by the deadline is dropped, not returned as
  // if it were whole.
  if (!answered) return {};
  return std::move(reader.params);
}

// True means that the daemon answered after the request was sent, not that the node took the
// value: a refusal is not reported here.
bool PipeWireSession::setNodeParam(std::uint32_t id, std::uint32_t kind, const spa_pod* param) {
  pw_thread_loop_lock(loop_);
  auto* node = static_cast<pw_node*>(
      pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (node) pw_node_set_param(node, kind, 0, param);
  pw_thread_loop_unlock(loop_);
  if (!node) return false;
  const bool answered = roundTrip();
  pw_thread_loop_lock(loop_);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(node));
  pw_thread_loop_unlock(loop_);
  return answered;
}

// Binds all nodes first and then makes one round trip for the lot, so the cost is one wait and not
// one per node. A timeout is not an error: nodes that answered have their path, the others keep
// what they had. The readers point into `*nodes`, which must not be resized meanwhile.
void PipeWireSession::readV4l2Paths(std::vector<PipeWireNodeInfo>* nodes,
                                    PipeWireDeadline deadline) {
  struct Reader {
    PipeWireNodeInfo* node = nullptr;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
  };
  static const pw_node_events nodeEvents = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.info = [](void* data, const pw_node_info* info) {
      auto* r = static_cast<Reader*>(data);
      // Without the mask bit the info says nothing new about the properties, and reading them
      // could replace a known path by "".
      if (info && (info->change_mask & PW_NODE_CHANGE_MASK_PROPS))
        r->node->v4l2Path = lookup(info->props, SPA_KEY_API_V4L2_PATH);
    };
    return e;
  }();
  // One reader per node, never moved while its listener is hooked.
  std::vector<Reader> readers(nodes->size());
  pw_thread_loop_lock(loop_);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    readers[i].node = &(*nodes)[i];
    auto* node = static_cast<pw_node*>(
        pw_registry_bind(registry_, (*nodes)[i].id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (!node) continue;
    readers[i].proxy = reinterpret_cast<pw_proxy*>(node);
    pw_node_add_listener(node, &readers[i].listener, &nodeEvents, &readers[i]);
  }
  pw_thread_loop_unlock(loop_);
  // A bound node tells its info before the daemon answers a later sync.
  roundTrip(deadline);
  pw_thread_loop_lock(loop_);
  for (Reader& r : readers) {
    if (!r.proxy) continue;
    spa_hook_remove(&r.listener);
    pw_proxy_destroy(r.proxy);
  }
  pw_thread_loop_unlock(loop_);
}

// A copy made under the lock, so the caller can walk it while the loop thread goes on changing the
// list.
std::vector<PipeWireNodeInfo> PipeWireSession::videoSources() const {
  pw_thread_loop_lock(loop_);
  std::vector<PipeWireNodeInfo> nodes = nodes_;
  pw_thread_loop_unlock(loop_);
  return nodes;
}

bool PipeWireSession::nodePresent(std::uint32_t id) const {
  pw_thread_loop_lock(loop_);
  // The list is not emptied when the connection breaks, so `broken_` has to be asked as well.
  const bool present = !broken_ && std::any_of(nodes_.begin(), nodes_.end(),
                                               [id](const auto& n) { return n.id == id; });
  pw_thread_loop_unlock(loop_);
  return present;
}

bool PipeWireSession::broken() const {
  pw_thread_loop_lock(loop_);
  const bool broken = broken_;
  pw_thread_loop_unlock(loop_);
  return broken;
}

// `changed` runs on the loop thread with the lock held. Swapping it under the lock means that, for
// a caller on another thread, the old callback is no longer running when this returns; an empty
// function stops the calls.
void PipeWireSession::onNodesChanged(std::function<void()> changed) {
  pw_thread_loop_lock(loop_);
  changed_ = std::move(changed);
  pw_thread_loop_unlock(loop_);
}

// Called from the loop thread's events, so the lock is held already. `changed_` must not wait for
// a round trip: the answer would have to arrive on the very thread that is waiting. The signal
// then wakes waiters to test their conditions again.
void PipeWireSession::notifyChanged() {
  if (changed_) changed_();
  pw_thread_loop_signal(loop_, false);
}

void PipeWireSession::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                               std::uint32_t, const spa_dict* props) {
  auto* s = static_cast<PipeWireSession*>(data);
  if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) return s->addPort(id, props);
  if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) return s->addLink(id, props);
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
  if (std::strcmp(lookup(props, PW_KEY_MEDIA_CLASS), "Video/Source") != 0) return;
  PipeWireNodeInfo node{
      id, lookup(props, PW_KEY_NODE_NAME), lookup(props, PW_KEY_NODE_DESCRIPTION), {}};
  // The path stays empty here, for readV4l2Paths to fill in; a node without a description shows
  // its name.
  if (node.description.empty()) node.description = node.name;
  // Kept sorted by id, as the daemon reuses freed ids and a new node may have a lower one: 45
  // arriving after 40 and 57 goes between them.
  auto at = std::lower_bound(s->nodes_.begin(), s->nodes_.end(), id,
                             [](const auto& n, std::uint32_t i) { return n.id < i; });
  s->nodes_.insert(at, std::move(node));
  s->notifyChanged();
}

// A link made by node alone takes an unlinked output port of the node, and fails when its one
// port is linked already (another program streams the camera); naming the port links it once
// more, since an output port feeds any number of links.
void PipeWireSession::addPort(std::uint32_t id, const spa_dict* props) {
  if (std::strcmp(lookup(props, PW_KEY_PORT_DIRECTION), "out") != 0) return;
  const char* node = lookup(props, PW_KEY_NODE_ID);
  // lookup gives "" for a missing key; without this test strtoul would turn it into node 0.
  if (!*node) return;
  outputPorts_.emplace_back(id, std::uint32_t(std::strtoul(node, nullptr, 10)));
}

void PipeWireSession::addLink(std::uint32_t id, const spa_dict* props) {
  const char* output = lookup(props, PW_KEY_LINK_OUTPUT_NODE);
  const char* input = lookup(props, PW_KEY_LINK_INPUT_NODE);
  if (!*output || !*input) return;
  links_.push_back({id, std::uint32_t(std::strtoul(output, nullptr, 10)),
                    std::uint32_t(std::strtoul(input, nullptr, 10))});
}

// `except` is the input node whose links do not count, so a caller can leave out its own stream.
bool PipeWireSession::linkedElsewhere(std::uint32_t node, std::uint32_t except) const {
  pw_thread_loop_lock(loop_);
  const bool linked = std::any_of(links_.begin(), links_.end(), [&](const Link& l) {
    return l.output == node && l.input != except;
  });
  pw_thread_loop_unlock(loop_);
  return linked;
}

std::uint32_t PipeWireSession::outputPort(std::uint32_t node) const {
  pw_thread_loop_lock(loop_);
  // PW_ID_ANY stands for no known port; otherwise the port announced first among those still
  // present is taken.
  std::uint32_t port = PW_ID_ANY;
  for (const auto& [id, owner] : outputPorts_)
    if (owner == node) {
      port = id;
      break;
    }
  pw_thread_loop_unlock(loop_);
  return port;
}

void PipeWireSession::onGlobalRemove(void* data, std::uint32_t id) {
  auto* s = static_cast<PipeWireSession*>(data);
  // A removal tells only the id, not the kind of object, so all three lists are searched. Only the
  // loss of a node is notified: a port or link going away wakes no waiter.
  std::erase_if(s->outputPorts_, [id](const auto& p) { return p.first == id; });
  std::erase_if(s->links_, [id](const Link& l) { return l.id == id; });
  const auto before = s->nodes_.size();
  std::erase_if(s->nodes_, [id](const auto& n) { return n.id == id; });
  if (s->nodes_.size() != before) s->notifyChanged();
}

void PipeWireSession::onCoreDone(void* data, std::uint32_t id, int seq) {
  auto* s = static_cast<PipeWireSession*>(data);
  if (id != PW_ID_CORE) return;
  // Stored before the signal, so that a woken roundTrip finds the new number.
  s->doneSeq_ = seq;
  pw_thread_loop_signal(s->loop_, false);
}

void PipeWireSession::onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
  auto* s = static_cast<PipeWireSession*>(data);
  // The core's own error with a broken pipe is the daemon going away.
  if (id == PW_ID_CORE && res == -EPIPE) {
    // Set before the notification, because the waits test it to give up at once instead of running
    // to their deadline.
    s->broken_ = true;
    s->notifyChanged();
  }
}
