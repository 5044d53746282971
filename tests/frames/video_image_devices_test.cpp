// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the video image object's device-list-changed event with virtual cameras plugged in
// and out by the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/qt_wait.h"

namespace {

// Exercises the device-list event from two ends: real plug-ins through scoped virtual cameras, and
// WM_DEVICECHANGE sent straight to the object's message window. The first test records the device
// list inside each event, so a single vector shows both how many events came and what each one
// reported. The second compares message results with DefWindowProc's and counts handler calls.
VirtualCameraConfig camera(const char16_t* name) {
  VirtualCameraConfig c;
  c.friendlyName = name;
  return c;
}

using Names = std::vector<String>;

TEST(VideoImageDevicesTest, EachPlugInAndOutRaisesOneEventOnTheUserInterfaceThread) {
  // Both scopes start empty because the recorded lists are compared exactly; a camera of the host
  // machine would add a name.
  ScopedDeviceProviders noRealDevices(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras none({});
  TVideoImage video;
  std::vector<Names> listsSeen;  // what GetListOfDevices gave in each event
  video.SetOnDeviceListChanged([&](TObject* Sender) {
    EXPECT_EQ(Sender, &video);
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    TStringList devices;
    video.GetListOfDevices(&devices);
    Names names;
    for (int i = 0; i < devices.Count(); ++i)
      names.push_back(devices[i]);
    listsSeen.push_back(names);
  });
  // `events` is the running total since the test began, hence 1 and then 2.
  const auto listenForOneChange = [&](std::size_t events) {
    processEventsUntil([&] { return listsSeen.size() >= events; });
    processEventsUntil([] { return false; }, 1500);  // a second event would come meanwhile
  };

  // Both cameras come in one scope, so they count as one change.
  auto plugged = std::make_unique<ScopedVirtualCameras>(
      std::vector<VirtualCameraConfig>{camera(u"USB Camera"), camera(u"Capture Card")});
  listenForOneChange(1);
  EXPECT_EQ(listsSeen, (std::vector<Names>{{u"USB Camera", u"Capture Card"}}));

  // Destroying the scope unplugs both cameras, so the second recorded list is empty.
  plugged.reset();
  listenForOneChange(2);
  EXPECT_EQ(listsSeen, (std::vector<Names>{{u"USB Camera", u"Capture Card"}, {}}));
}

TEST(VideoImageDevicesTest, DeviceChangeMessageGetsTheDefaultWindowProcedureWithOrWithoutHandler) {
  TVideoImage video;
  int events = 0;
  HWND wnd = video.MessageWindow();
  const LRESULT expected = DefWindowProc(wnd, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  EXPECT_EQ(SendMessageW(wnd, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), expected);
  video.SetOnDeviceListChanged([&](TObject*) { ++events; });
  EXPECT_EQ(SendMessageW(wnd, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), expected);
  // Leaves the count at 1, which is read without pumping events, so the handler must run inside
  // SendMessageW.
  EXPECT_EQ(SendMessageW(wnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), expected);
  EXPECT_EQ(events, 1) << "only DBT_DEVNODES_CHANGED says the list changed";
}

}  // namespace
