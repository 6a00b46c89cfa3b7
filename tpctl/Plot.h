// plot: a capture, or two, as one self-contained HTML page of its timeline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Compare.h"
#include "sim/Scenario.h"

namespace tpctl {

struct Command;

// A capture as plot reads it: its events, and the comment lines of its header
// (scenario.header).
struct PlotCapture {
    std::string name;  // the file, or "standard input"
    sim::Scenario scenario;
};

struct PlotOptions {
    std::vector<std::string> files;  // as given: one or two; "-" for standard input
    // Read when the command line is checked; null for a file that an earlier listen of the
    // run records, read when plot runs.
    std::shared_ptr<const PlotCapture> captures[2];
    std::string outPath;       // -o; "-" for standard output
    int64_t toleranceUs = -1;  // --time-tolerance, as compare's
};

// What the page of captures holds, every difference of two of them as compare finds them, and
// compare's verdict line among it.
struct PlotPageInput {
    std::vector<const PlotCapture*> captures;
    std::vector<CompareDifference> differences;  // they point into the captures' scenarios
    std::string verdict;                         // "" for one capture
};

// Events of each lane, as the page counts them.
struct PlotCounts {
    size_t touch = 0;
    size_t penMain = 0;
    size_t penSub = 0;
    size_t penUnknown = 0;  // "pen unknown": a recording does not know the channel
    size_t grip = 0;
};
PlotCounts CountLanes(const sim::Scenario& scenario);

// The page's data, as the JSON that its script reads (PlotData.cpp), and the page around it
// (PlotPage.cpp).
std::string PlotDataJson(const PlotPageInput& input);
std::string PlotPage(const std::string& title, const std::string& dataJson);

extern const Command kPlotCommand;

}  // namespace tpctl
