// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The words of a camera's failures: each known cause, and the code of an unknown one.
#include <gtest/gtest.h>

#include "capture/failure_text.h"

namespace {

// Each row gives a code and a stage and expects the whole sentence for a camera called "Cam". The
// texts are compared literally, so a change of wording in DescribeCaptureFailure must be repeated
// here.
TEST(FailureText, EachCauseIsToldInWordsAndAnUnknownOneByItsCode) {
  struct Case {
    HRESULT code;
    // Decides the wording for an unknown code: E_FAIL says "could not be started" at Start and
    // "the capture stopped" at Running.
    TFailureStage stage;
    const char* words;
  };
  const Case cases[] = {
      {kHresultUsbBandwidth, TFailureStage::Running,
       "Cam: the camera needs more USB bandwidth than is free. Choose a compressed format such "
       "as Motion-JPEG, a smaller size or a lower frame rate, or plug the camera into another "
       "USB port."},
      {HRESULT_DEVICE_BUSY, TFailureStage::Start, "Cam: the camera is in use by another program."},
      {kHresultDeviceNotConnected, TFailureStage::Start, "Cam: the camera is not connected."},
      {E_ACCESSDENIED, TFailureStage::Start, "Cam: permission to use the camera was denied."},
      {kHresultIoDevice, TFailureStage::Running,
       "Cam: the camera failed to transfer a picture (input/output error)."},
      {VFW_E_TYPE_NOT_ACCEPTED, TFailureStage::Start,
       "Cam: the camera does not deliver the chosen format."},
      {VFW_E_NOT_FOUND, TFailureStage::Start, "No camera \"Cam\" was found."},
      {E_FAIL, TFailureStage::Start, "Cam: the camera could not be started (error 0x80004005)."},
      {E_FAIL, TFailureStage::Running,
       "Cam: the capture stopped with an error (error 0x80004005)."},
  };
  // All rows share one test, so the code is added to the message in hexadecimal to help find the
  // row that failed.
  for (const Case& c : cases)
    EXPECT_EQ(c.words, toUtf8(DescribeCaptureFailure(c.code, u"Cam", c.stage)))
        << std::hex << c.code;
}

}  // namespace
