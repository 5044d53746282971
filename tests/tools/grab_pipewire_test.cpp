// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// tarnelo-grab on a PipeWire camera that another program (this test) streams in one of its two
// sizes: the running size is grabbed, any other fails with the cause and a non-zero status.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/dshow/pipewire/pipewire_device_provider.h"
#include "tests/support/pipewire/pipewire_daemon.h"
#include "tests/support/pipewire/wait_frame.h"
#include "tests/tools/grab_run.h"

namespace {

// Runs the grabber with `args` on the PipeWire cameras only, in `dir`.
GrabRun grab(const QStringList& args, const QString& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("TARNELO_VIRTUAL_CAMERA"));
  env.remove(QStringLiteral("TARNELO_USE_PORTAL"));
  env.insert(QStringLiteral("TARNELO_CAMERA_SOURCE"), QStringLiteral("pipewire"));
  return runGrab(args, env, dir);
}

TEST(GrabPipeWire, ACameraAnotherProgramRunsIsGrabbedOnlyInItsSize) {
  PipeWireDaemon daemon;
  ASSERT_TRUE(daemon.ready()) << "pipewire did not start";
  auto producer = startProducer({"--format", "YUY2", "--size", "64x48,32x24", "--rate", "30"});
  std::vector<std::shared_ptr<const DeviceEntry>> entries;
  waitUntil([&] {
    entries = PipeWireDeviceProvider().listDevices();
    return entries.size() == 1;
  });
  ASSERT_EQ(entries.size(), 1u);
  // The other program: streams the camera at 64 x 48.
  std::unique_ptr<DeviceSource> other;
  ASSERT_EQ(entries[0]->open(&other), S_OK);
  ASSERT_EQ(other->setFormat(makeVideoFormat(kYuy2, 64, 48, kReferenceTimePerSecond / 30)), S_OK);
  ASSERT_EQ(other->startStreaming(), S_OK);
  std::vector<BYTE> sample(other->currentFormat().imageSize);
  ASSERT_EQ(waitFrameWithin(*other, sample).status, FrameStatus::kFrame);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const GrabRun asked =
      grab({"--device", "Test Camera", "--size", "32x24", "--frames", "2", "--output", "asked.bmp"},
           dir.path());
  EXPECT_EQ(asked.status, 4) << asked.err.toStdString();  // the capture failed
  EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("asked.bmp"))) << "a picture was written";
  EXPECT_TRUE(asked.err.contains(QStringLiteral("32x24"))) << asked.err.toStdString();

  const GrabRun running = grab(
      {"--device", "Test Camera", "--size", "64x48", "--frames", "2", "--output", "running.bmp"},
      dir.path());
  EXPECT_EQ(running.status, 0) << running.err.toStdString();
  EXPECT_TRUE(QDir(dir.path()).exists(QStringLiteral("running.bmp")));
  other->stopStreaming();
}

}  // namespace
