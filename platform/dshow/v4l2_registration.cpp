// Registers the V4L2 device provider when the program starts.
#include "platform/dshow/v4l2/v4l2_device_provider.h"

namespace {

// Runs before main in every program that links this object file (see CMakeLists.txt).
const bool kRegistered = (registerV4l2DeviceProvider(), true);

}  // namespace
