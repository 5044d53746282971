// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The words for the result codes a camera fails with.
#include "capture/failure_text.h"

#include <cstdio>

#include "platform/dshow/dshow.h"

namespace {

// Turns a failure into a sentence for the user. A switch picks the words for the codes it knows,
// and the others fall through to a general sentence that depends on the stage and shows the number
// from hexCode. DescribeNoCameraCause uses no code and wraps a cause that is already in words.
String hexCode(HRESULT code) {
  char text[16];
  // HRESULT is signed and %X takes an unsigned value, hence the cast; "0x", eight digits and the
  // NUL need 11 of the 16 characters.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return fromUtf8(text);
}

}  // namespace

String DescribeCaptureFailure(HRESULT Code, const String& Device, TFailureStage Stage) {
  const String camera = Device.empty() ? String(u"The camera") : Device;
  switch (Code) {
    case kHresultUsbBandwidth:
      return camera +
             u": the camera needs more USB bandwidth than is free. Choose a compressed format "
             u"such as Motion-JPEG, a smaller size or a lower frame rate, or plug the camera "
             u"into another USB port.";
    case HRESULT_DEVICE_BUSY:
      return camera + u": the camera is in use by another program.";
    case kHresultDeviceNotConnected:
      return camera + u": the camera is not connected.";
    case E_ACCESSDENIED:
      return camera + u": permission to use the camera was denied.";
    case kHresultIoDevice:
      return camera + u": the camera failed to transfer a picture (input/output error).";
    case E_OUTOFMEMORY:
      return camera + u": there is not enough memory to capture.";
    case VFW_E_TYPE_NOT_ACCEPTED:
    case VFW_E_INVALIDMEDIATYPE:
    case VFW_E_NO_ACCEPTABLE_TYPES:
    case VFW_E_CANNOT_CONNECT:
      return camera + u": the camera does not deliver the chosen format.";
    case VFW_E_NOT_FOUND:
      // In the Running stage this code leaves the switch for the general sentence, since the
      // camera had already been found.
      if (Stage == TFailureStage::Start) return u"No camera \"" + Device + u"\" was found.";
      break;
    default:
      break;
  }
  return camera +
         (Stage == TFailureStage::Start ? u": the camera could not be started (error "
                                        : u": the capture stopped with an error (error ") +
         hexCode(Code) + u").";
}

String DescribeNoCameraCause(const String& Device, const String& Cause) {
  // Without a name the quotes are dropped too, so the sentence never shows an empty pair.
  const String camera = Device.empty() ? String(u"No camera") : u"No camera \"" + Device + u"\"";
  return camera + u" was found: " + Cause + u".";
}
