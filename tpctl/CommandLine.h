// tpctl's command line: its options, help, the chain of subcommands, checked before any runs,
// and the exit status.
#pragma once

#include "Backend.h"

namespace tpctl {

// Runs tpctl's command line over backend; returns the exit status.
int Main(const Backend& backend, int argc, char** argv);

}  // namespace tpctl
