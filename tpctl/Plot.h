// plot: a capture, or two, as one self-contained HTML page of its timeline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace tpctl {

struct Command;

// A capture as plot reads it: its events, and the comment lines of its header.
struct PlotCapture {
    std::string name;  // the file, or "standard input"
    sim::Scenario scenario;
    std::vector<std::string> header;  // the comment lines before the first event, without '#'
};

struct PlotOptions {
    std::vector<std::string> files;  // as given: one or two; "-" for standard input
    // Read when the command line is checked; null for a file that an earlier listen of the
    // run records, read when plot runs.
    std::shared_ptr<const PlotCapture> captures[2];
    std::string outPath;       // -o; "-" for standard output
    int64_t toleranceUs = -1;  // --time-tolerance, as compare's
};

// One difference between two captures, as compare finds them, for the page to mark.
struct PlotDifference {
    std::string type;                       // "missing", "extra", "changed" or "drift"
    const sim::ScenarioEvent* a = nullptr;  // null for an extra event
    const sim::ScenarioEvent* b = nullptr;  // null for a missing one
    std::vector<std::string> fields;        // changed: code, value, text, frame, channel
};

// What the page of captures holds, the differences of two of them and compare's verdict line
// among it.
struct PlotPageInput {
    std::vector<const PlotCapture*> captures;
    std::vector<PlotDifference> differences;
    std::string verdict;  // "" for one capture
};

// compare's differences of a and b, with its verdict line, as `tpctl compare A B` finds them
// (PlotCompare.cpp). An error message, or "".
std::string PlotDifferences(const PlotCapture& a, const PlotCapture& b, int64_t toleranceUs,
                            std::vector<PlotDifference>* differences, std::string* verdict);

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
