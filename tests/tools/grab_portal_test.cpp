// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// tarnelo-grab in a sandbox whose camera portal refuses: no camera, as with none attached, and
// the portal's refusal given as the cause.
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/support/portal/portal_bus.h"
#include "tests/tools/grab_run.h"

namespace {

// Runs the grabber with `args` on the PipeWire cameras only, in a sandbox as far as it knows.
GrabRun grab(const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("TARNELO_VIRTUAL_CAMERA"));
  env.insert(QStringLiteral("TARNELO_CAMERA_SOURCE"), QStringLiteral("pipewire"));
  env.insert(QStringLiteral("TARNELO_USE_PORTAL"), QStringLiteral("1"));
  return runGrab(args, env);
}

TEST(GrabCameraPortal, ARefusalListsNoCameraAndPrintsTheCause) {
  PipeWireDaemon daemon;
  ASSERT_TRUE(daemon.ready()) << "pipewire did not start";
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
  // A camera the grabber would list if it went to PipeWire directly.
  auto producer = startProducer({"--name", "Portal Camera"});
  auto portal = bus.startPortal({"--answer", "refused"});
  ASSERT_TRUE(portal) << "the fake portal did not start";

  const GrabRun list = grab({QStringLiteral("--list")});
  EXPECT_EQ(list.status, 0) << list.err.toStdString();
  EXPECT_EQ(list.out.toStdString(), "");
  EXPECT_EQ(list.err.toStdString(),
            "No camera was found: camera access refused by the desktop's camera portal.\n");

  const GrabRun start = grab({QStringLiteral("--output"), QStringLiteral("/dev/null")});
  EXPECT_EQ(start.status, 3) << start.err.toStdString();
  EXPECT_EQ(start.err.toStdString(),
            "tarnelo-grab: No camera was found: camera access refused by the desktop's camera "
            "portal.\n");
}

}  // namespace
