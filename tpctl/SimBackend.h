// The service in this process, over the simulated device: the host build's backend.
#pragma once

#include "Backend.h"

namespace tpctl {

const Backend& SimBackend();

}  // namespace tpctl
