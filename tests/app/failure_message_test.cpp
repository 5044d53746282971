// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Why a start failed, told once over the paint box: the commands stay as a failed start sets
// them, no dialog opens, and a start that works takes the message away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cerrno>
#include <memory>

#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "tests/app/form_fixture.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace form_test {
namespace {

using FailureMessageTest = FormTest;

std::vector<bool> commandStates(TForm1& form) {
  return {form.BitBtn_Start.isEnabled(), form.BitBtn_Stop.isEnabled(),
          form.BitBtn_Properties.isEnabled(), form.BitBtn_StreamProp.isEnabled(),
          form.BitBtn_SaveBMP.isEnabled()};
}
const std::vector<bool> kStarted = {false, true, true, true, true};

// The box around every white pixel of the paint box as the screen shows it (the test cameras'
// pictures have none), or an empty box.
QRect whiteBox(TForm1& form) {
  const QImage screen = OnScreen(form);
  QRect box;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (imagePixel(screen, x, y) == Rgb{255, 255, 255}) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(FailureMessageTest, AFailedStartSaysWhyOverThePaintBoxAndAStartThatWorksTakesItAway) {
  VirtualCameraConfig busy = stillCamera(u"Cam A", 320, 240);
  busy.bindResult = HRESULT_DEVICE_BUSY;
  UseCameras({busy, stillCamera(u"Cam B", 320, 240)});
  TForm1& form = CreateAndActivate();

  form.Button1.click();
  EXPECT_FALSE(Peer::VideoImage(form).VideoRunning());
  EXPECT_EQ(commandStates(form), kStarted) << "as after a start that worked";
  EXPECT_EQ(Peer::Failure(form), QStringLiteral("Cam A: the camera is in use by another program."));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog";
  ASSERT_TRUE(processEventsUntil([&] { return !whiteBox(form).isEmpty(); }));
  const QRect box = whiteBox(form);
  const QRect paintBox = form.PaintBox1.rect();
  EXPECT_LE(std::abs(box.center().x() - paintBox.center().x()), 8) << "in the middle";
  EXPECT_LE(std::abs(box.center().y() - paintBox.center().y()), 8) << "in the middle";
  EXPECT_TRUE(Peer::VideoBitmap(form).Empty()) << "never in the working bitmap";

  form.ComboBox2.setCurrentIndex(1);
  StartAndWaitForFrame();
  EXPECT_TRUE(Peer::Failure(form).isEmpty());
  EXPECT_TRUE(processEventsUntil([&] { return whiteBox(form).isEmpty(); })) << "gone from screen";
}

TEST_F(FailureMessageTest, TooLittleUsbBandwidthIsToldWithItsRemedyAndTheCommandsStayStarted) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  kernel->addDevice("video0", fakeWebcam("USB Camera"));
  kernel->failStreamOn("video0", ENOSPC);
  ScopedDeviceProviders v4l2(DeviceProviderRank::kReal,
                             {std::make_shared<V4l2DeviceProvider>(kernel)});
  TForm1& form = CreateAndActivate();

  form.Button1.click();
  // The stream fails on its own thread after the start returned; the graph's event tells.
  ASSERT_TRUE(processEventsUntil([&] { return !Peer::Failure(form).isEmpty(); }, 10000));
  EXPECT_EQ(Peer::Failure(form).toStdString(),
            "USB Camera: the camera needs more USB bandwidth than is free. Choose a compressed "
            "format such as Motion-JPEG, a smaller size or a lower frame rate, or plug the "
            "camera into another USB port.");
  EXPECT_EQ(commandStates(form), kStarted);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog";
  ASSERT_TRUE(processEventsUntil([&] { return !whiteBox(form).isEmpty(); }));
  const QRect box = whiteBox(form);
  EXPECT_TRUE(form.PaintBox1.rect().contains(box)) << "cut into lines that fit the window";

  // Stop leaves the message; a start that works takes it away.
  form.BitBtn_Stop.click();
  EXPECT_FALSE(Peer::Failure(form).isEmpty());
  kernel->failStreamOn("video0", 0);
  kernel->setFrameSource("video0", [](const v4l2_pix_format& f, std::uint32_t) {
    return FakeV4l2Frame{std::vector<std::uint8_t>(f.sizeimage, 128)};
  });
  form.Button1.click();
  EXPECT_TRUE(Peer::VideoImage(form).VideoRunning());
  EXPECT_TRUE(Peer::Failure(form).isEmpty());
}

}  // namespace
}  // namespace form_test
