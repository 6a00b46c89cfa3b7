// The device's running service, through the service manager: the device build's backend.
#pragma once

#include "Backend.h"

namespace tpctl {

const Backend& DeviceBackend();

}  // namespace tpctl
