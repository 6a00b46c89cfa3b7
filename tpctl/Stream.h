// What listen and the demo share: the options of their stream of events and the stream itself.
#pragma once

#include <string>

#include "Commands.h"

namespace tpctl {

class Recording;

// Checks the options of a stream of events (only --speed for the demo, which has no
// allowScenario) into inv.listen.
std::string CheckListenOptions(Invocation& inv, bool allowScenario);
// Registers, plays the scenario until a stop, unregisters and sums up. With
// untilDone, a stop before every event arrived is a failure; limitS ends it (0: no limit).
// verbose prints the registrations. Events go to recording too, if not null. *signalled, if
// given, says whether a stop signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) ended it.
bool Stream(Context& ctx, const ListenOptions& options, bool untilDone, double limitS, bool verbose,
            Recording* recording = nullptr, bool* signalled = nullptr);

// The recording of an earlier listen of inv's run that path names, or null: the same name, the
// same folder (by its real path) and name, or, where both exist, the same file under any name.
// "-" names the file that standard input reads. What such a path holds is read when the
// subcommand runs, once that listen has made it.
const std::string* RecordedBefore(const Invocation& inv, const std::string& path);

}  // namespace tpctl
