// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWireSession: one connection to the PipeWire daemon with its own loop thread, and the
// Video/Source nodes it sees.
#pragma once

#include <pipewire/pipewire.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dshow/pipewire/pipewire_formats.h"

// How long the waits of one task on the daemon (a listing, an opening, one control read) last
// at most in all: a missing or stuck daemon never stalls the program for longer.
inline constexpr std::chrono::milliseconds kPipeWireWait{1000};

// When a task's waits on the daemon end; the waits of one task share it.
using PipeWireDeadline = std::chrono::steady_clock::time_point;
inline PipeWireDeadline pipeWireDeadline() {
  return std::chrono::steady_clock::now() + kPipeWireWait;
}

// One Video/Source node of the daemon.
struct PipeWireNodeInfo {
  std::uint32_t id = 0;
  std::string name;         // node.name
  std::string description;  // node.description, or node.name when it has none
  // api.v4l2.path: the V4L2 node PipeWire's V4L2 support reads ("/dev/video0"); empty for a
  // node of another kind (libcamera, a program's stream), and until readV4l2Paths.
  std::string v4l2Path;
};

// A connection: a pw_thread_loop, its context and core, and a registry that follows the
// Video/Source nodes.
//
// Ownership: whoever connects owns it; the device source keeps one per opened device.
// Threads: the loop thread runs every PipeWire callback. The members below are called from any
// other thread; they take the loop's lock themselves, except where they say the caller holds
// it (lock()). Never call them from the loop thread.
class PipeWireSession {
 public:
  // Connects to the daemon the environment names (PIPEWIRE_REMOTE, PIPEWIRE_RUNTIME_DIR,
  // XDG_RUNTIME_DIR), or in a sandbox (cameraPortalInUse) through the connection the camera
  // portal hands out, and waits, until `deadline` at most, until the registry has told every
  // object. Null, with the reason in *error, when there is no daemon or it did not answer;
  // when the portal gave no access, also its cause for the user in *accessCause.
  static std::unique_ptr<PipeWireSession> connect(std::string* error,
                                                  std::string* accessCause = nullptr,
                                                  PipeWireDeadline deadline = pipeWireDeadline());
  ~PipeWireSession();
  PipeWireSession(const PipeWireSession&) = delete;
  PipeWireSession& operator=(const PipeWireSession&) = delete;

  // The Video/Source nodes present, by id ascending.
  std::vector<PipeWireNodeInfo> videoSources() const;
  // Whether a node of that id is present (false once the daemon said it went, or the
  // connection broke).
  bool nodePresent(std::uint32_t id) const;
  // The global id of the node's first output port; PW_ID_ANY when the daemon told none.
  std::uint32_t outputPort(std::uint32_t node) const;
  // Whether a link the daemon tells of takes the node's output into a node other than
  // `except` (PW_ID_ANY for none): another program streams the node.
  bool linkedElsewhere(std::uint32_t node, std::uint32_t except = PW_ID_ANY) const;
  // Whether the connection to the daemon broke.
  bool broken() const;
  // Runs `changed` on the loop thread whenever a node comes or goes, or the connection breaks;
  // not for the nodes present when the session connected.
  void onNodesChanged(std::function<void()> changed);

  // The video formats the node offers (its EnumFormat parameters, read with a wait until
  // `deadline` at most), as modesOfEnumFormat gives them; empty when it offers none or did not
  // answer.
  std::vector<PipeWireMode> nodeModes(std::uint32_t id,
                                      PipeWireDeadline deadline = pipeWireDeadline());

  // The node's parameters of one kind (SPA_PARAM_PropInfo, SPA_PARAM_Props ...), each a copy
  // of its pod, read with a wait until `deadline` at most; empty when it has none or did not
  // answer.
  std::vector<std::vector<std::uint8_t>> nodeParams(std::uint32_t id, std::uint32_t kind,
                                                    PipeWireDeadline deadline = pipeWireDeadline());
  // Sets a parameter of the node (pw_node_set_param on a proxy of the node itself, which is
  // what reaches another program's node: a stream's own controls would stay on our side).
  // False when the daemon did not take it within the bounded wait.
  bool setNodeParam(std::uint32_t id, std::uint32_t kind, const spa_pod* param);
  // Fills the nodes' v4l2Path from their full properties, which the registry's announcement
  // leaves out: binds each node and waits, until `deadline` at most, for their info. A node
  // that did not answer keeps an empty path.
  void readV4l2Paths(std::vector<PipeWireNodeInfo>* nodes,
                     PipeWireDeadline deadline = pipeWireDeadline());

  // The format a link that takes the node's output into a node other than `except` carries
  // (the format another program streams the node in): a copy of the link's Format pod, read
  // with a wait until `deadline` at most; empty when there is no such link or it told none.
  std::vector<std::uint8_t> linkedFormat(std::uint32_t node, std::uint32_t except = PW_ID_ANY,
                                         PipeWireDeadline deadline = pipeWireDeadline());

  // Waits on the loop, until `deadline` at most, until `done` (called with the loop's lock
  // held, on this thread) is true; the loop thread wakes the wait with pw_thread_loop_signal.
  // False on timeout or a broken connection. Caller holds no lock.
  bool waitUntil(PipeWireDeadline deadline, const std::function<bool()>& done);

  // Waits, until `deadline` at most, until the daemon has handled every request sent before.
  // False on timeout (at once when the deadline has passed) or a broken connection. Caller
  // holds no lock.
  bool roundTrip(PipeWireDeadline deadline = pipeWireDeadline());

  // The loop's lock, for calls into PipeWire from other threads.
  pw_thread_loop* loop() const { return loop_; }
  pw_core* core() const { return core_; }

 private:
  PipeWireSession() = default;
  static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                       std::uint32_t version, const spa_dict* props);
  static void onGlobalRemove(void* data, std::uint32_t id);
  static void onCoreDone(void* data, std::uint32_t id, int seq);
  static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
  void notifyChanged();
  void addPort(std::uint32_t id, const spa_dict* props);
  void addLink(std::uint32_t id, const spa_dict* props);

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  spa_hook coreListener_{};
  spa_hook registryListener_{};
  // Loop thread writes, others read: guarded by the loop's lock.
  std::vector<PipeWireNodeInfo> nodes_;
  // Output ports of nodes: (port, node) by port id ascending.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> outputPorts_;
  // Links: their output and input nodes, by link id.
  struct Link {
    std::uint32_t id, output, input;
  };
  std::vector<Link> links_;
  int doneSeq_ = -1;
  bool broken_ = false;
  std::function<void()> changed_;
};
