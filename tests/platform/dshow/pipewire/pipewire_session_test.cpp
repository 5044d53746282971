// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The session's waits on the daemon against a private daemon stopped with SIGSTOP: each wait
// ends at its task's deadline, so the waits of one listing or opening share one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/pipewire/pipewire_session.h"
#include "tests/support/pipewire/pipewire_daemon.h"

namespace {

struct SpentWait {
  const char* name;
  // Makes the wait with a deadline already spent; true when it got no answer, as it must not.
  std::function<bool(PipeWireSession&, PipeWireNodeInfo&, PipeWireDeadline)> wait;
};

TEST(PipeWireSession, WaitsWhoseDeadlineHasPassedEndAtOnceOnAStoppedDaemon) {
  PipeWireDaemon daemon;
  ASSERT_TRUE(daemon.ready()) << "pipewire did not start";
  auto producer = startProducer({"--v4l2-path", "/dev/video7"});
  std::string error;
  std::unique_ptr<PipeWireSession> session;
  std::vector<PipeWireNodeInfo> nodes;
  ASSERT_TRUE(waitUntil([&] {
    session = PipeWireSession::connect(&error);
    nodes = session ? session->videoSources() : std::vector<PipeWireNodeInfo>{};
    return nodes.size() == 1;
  })) << "the producer's node was not announced: "
      << error;
  // With time left, the same waits get their answers.
  session->readV4l2Paths(&nodes);
  EXPECT_EQ(nodes[0].v4l2Path, "/dev/video7");
  EXPECT_FALSE(session->nodeModes(nodes[0].id).empty());

  daemon.pause();
  const std::vector<SpentWait> waits{
      {"roundTrip", [](auto& s, auto&, auto d) { return !s.roundTrip(d); }},
      {"readV4l2Paths",
       [](auto& s, auto& node, auto d) {
         std::vector<PipeWireNodeInfo> one{node};
         one[0].v4l2Path.clear();
         s.readV4l2Paths(&one, d);
         return one[0].v4l2Path.empty();
       }},
      {"nodeModes", [](auto& s, auto& node, auto d) { return s.nodeModes(node.id, d).empty(); }},
      {"nodeParams", [](auto& s, auto& node,
                        auto d) { return s.nodeParams(node.id, SPA_PARAM_EnumFormat, d).empty(); }},
  };
  for (const SpentWait& w : waits) {
    SCOPED_TRACE(w.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(w.wait(*session, nodes[0], start));
    // Not a speed figure: a wait that ignored its spent deadline would wait a whole
    // kPipeWireWait on a daemon that never answers; one that keeps it returns at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPipeWireWait / 2);
  }
  daemon.resume();
}

}  // namespace
