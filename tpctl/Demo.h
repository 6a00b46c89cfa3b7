// demo: the built-in scenario end to end; it needs the simulated device.
#pragma once

namespace tpctl {

struct Command;

extern const Command kDemoCommand;

}  // namespace tpctl
