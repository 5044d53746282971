// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the main window when the camera is lost while one of its dialogs is open.
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/com/property_frame.h"
#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

class CameraLostDialogTest : public FormTest {};

// The loss reaches the window through the open dialog's own message loop: the window stops
// the capture there, and the dialog's call, still running on the capture object, must end
// cleanly (AddressSanitizer reports any use of a released object). Afterwards the window is
// in its stopped state with "Camera disconnected", and a restart works.
TEST_F(CameraLostDialogTest, ALossWhileADialogIsOpenStopsCleanlyAndTheCameraStartsAgain) {
  struct Case {
    const char* dialog;
    BitmapButton TForm1::*button;
  };
  for (const Case& c : {Case{"Camera options", &TForm1::BitBtn_Properties},
                        Case{"Video options", &TForm1::BitBtn_StreamProp}}) {
    VirtualCameraConfig unplugged = unpluggedCamera(u"Cam A", 320, 240);
    unplugged.framesPerSecond = 100;
    UseCameras({unplugged});
    if (!form_) CreateAndActivate();
    TForm1& form = *form_;
    TVideoImage& image = Peer::VideoImage(form);
    form.Button1.click();
    ASSERT_TRUE(image.VideoRunning()) << c.dialog;
    // The camera is lost within 50 ms; the user-interface thread, busy meanwhile, leaves the
    // graph's notification queued, to be dispatched by the dialog's message loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    bool shown = false;
    bool stoppedDuringDialog = false;
    ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest&) {
      shown = true;
      QEventLoop loop;  // as a modal dialog's, closed by a timer
      QTimer::singleShot(400, &loop, &QEventLoop::quit);
      loop.exec();
      stoppedDuringDialog = !image.VideoRunning();
      return S_OK;
    });
    (form.*c.button).click();
    EXPECT_TRUE(shown) << c.dialog;
    EXPECT_TRUE(stoppedDuringDialog) << c.dialog << ": the loss was handled in the dialog";
    EXPECT_FALSE(image.VideoRunning()) << c.dialog;
    EXPECT_TRUE(form.BitBtn_Start.isEnabled()) << c.dialog;
    EXPECT_FALSE(form.BitBtn_Stop.isEnabled()) << c.dialog;
    EXPECT_TRUE(Peer::CameraLost(form)) << c.dialog << ": \"Camera disconnected\" is shown";

    // The camera is back: a restart brings frames again.
    UseCameras({stillCamera(u"Cam A", 320, 240)});
    form.Button1.click();
    EXPECT_TRUE(image.VideoRunning()) << c.dialog;
    EXPECT_TRUE(processEventsUntil([&] { return !Peer::CameraLost(form); })) << c.dialog;
    form.BitBtn_Stop.click();
  }
}

}  // namespace
}  // namespace form_test
