// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the registration: every class and property page can be created as soon as the
// program runs, before any device was opened.
#include "platform/dshow/register_classes.h"

#include <gtest/gtest.h>

#include "platform/com/com_api.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/pages/camera_controls_page.h"
#include "platform/dshow/pages/video_controls_page.h"
#include "platform/dshow/pages/video_format_page.h"

namespace {

// IUnknown is asked for because every COM object answers it, so a failure here means that creating
// the object failed, not that it lacks some interface. The label tells which class it was.
TEST(Registration, EveryClassAndPageIsCreatableFromTheStart) {
  struct Case {
    const char* name;
    CLSID clsid;
  };
  const Case cases[] = {
      {"system device enumerator", CLSID_SystemDeviceEnum},
      {"filter graph", CLSID_FilterGraph},
      {"capture graph builder", CLSID_CaptureGraphBuilder2},
      {"sample grabber", CLSID_SampleGrabber},
      {"null renderer", CLSID_NullRenderer},
      {"video renderer", CLSID_VideoRenderer},
      {"image controls page", CLSID_VideoControlsPage},
      {"capture format page", CLSID_VideoFormatPage},
      {"V4L2 camera controls page", CLSID_TarneloCameraControlsPage},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so each object is released before the next class is created.
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     object.ReleaseAndGetVoidAddress()))
        << c.name;
  }
}

// Only the exact name of one source turns the other off. An unset choice, "auto" and an unknown
// word such as "other" leave both on, so an unrecognised setting does not hide any camera.
TEST(Registration, CameraSourceChoosesTheRealCamerasListed) {
  struct Case {
    const char* choice;
    bool v4l2;
    bool pipeWire;
  };
  const Case cases[] = {
      {nullptr, true, true},     {"auto", true, true},  {"v4l2", true, false},
      {"pipewire", false, true}, {"other", true, true},
  };
  for (const Case& c : cases) {
    // The unset choice is a null pointer, so it gets a text of its own for the trace.
    SCOPED_TRACE(c.choice ? c.choice : "(unset)");
    EXPECT_EQ(cameraSourceEnabled(c.choice, "v4l2"), c.v4l2);
    EXPECT_EQ(cameraSourceEnabled(c.choice, "pipewire"), c.pipeWire);
  }
}

}  // namespace
