// Everything Tarnelo's capture layer needs of DirectShow: types, identifiers, interfaces.
#pragma once

#include "platform/dshow/dshow_interfaces.h"
#include "platform/dshow/dshow_types.h"
