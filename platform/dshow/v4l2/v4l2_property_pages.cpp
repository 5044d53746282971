// Registration of the V4L2 property page classes.
#include "platform/dshow/v4l2/v4l2_property_pages.h"

#include <mutex>

#include "platform/com/com_api.h"

// Enters the factories of both pages in the COM class registry; call_once makes repeated or
// simultaneous calls harmless.
void registerV4l2PropertyPages() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoRegisterClass(CLSID_TarneloV4l2ControlsPage, createV4l2ControlsPage);
    CoRegisterClass(CLSID_TarneloV4l2FormatPage, createV4l2FormatPage);
  });
}
