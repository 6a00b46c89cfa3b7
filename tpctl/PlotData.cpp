// The data of plot's page: one JSON object that the page's script reads, in columns (one array
// a field), which keeps a capture of 100000 events a few megabytes.
#include <cstdio>

#include "Output.h"
#include "Plot.h"

namespace tpctl {

namespace {

using sim::EventKind;
using sim::ScenarioEvent;

// Builds the inside of one JSON array as text, so a capture's events are walked once while many
// such columns grow side by side. Columns of one group are parallel: entry i in each belongs to
// the same event, so a caller must add to all of them for each event or the page reads mismatched
// values.
class Columns {
  public:
    void Int(int64_t value) {
        // The comma goes before a value unless it is the first, so there is no trailing comma,
        // which JSON.parse would reject. Adding 5 and then 7 gives "5", then "5,7".
        if (!mText.empty()) mText.push_back(',');
        mText += std::to_string(value);
    }
    void Str(const std::string& value) {
        if (!mText.empty()) mText.push_back(',');
        mText += JsonString(value);
    }
    // A column that got no values gives "[]", so the page's script finds an array even for a
    // capture without such events.
    std::string Array() const { return "[" + mText + "]"; }

  private:
    std::string mText;
};

// The event as its line of a scenario, as compare prints it.
std::string LineText(const ScenarioEvent& e) {
    std::string line;
    std::string reason;
    // An event that cannot be formatted becomes "?" and the reason is dropped, so the source
    // column still gets its entry and stays in step with the other pen columns.
    if (!sim::FormatScenarioEvent(e, &line, &reason)) return "?";
    return line;
}

// The header's comment lines without their '#' and the space after it, as the page shows them.
std::vector<std::string> HeaderLines(const sim::Scenario& scenario) {
    std::vector<std::string> lines;
    for (const std::string& comment : scenario.header) {
        // The entry must hold at least its '#': substr(1) throws std::out_of_range on an empty
        // string. A lone "#" gives an empty line, which is kept.
        std::string line = comment.substr(1);
        // Only one space goes, so deeper indentation survives: "#   x" becomes "  x". The trailing
        // '\r' of a file with CRLF line ends goes in the loop below.
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string CaptureJson(const PlotCapture& capture) {
    std::string build;
    std::string chip;
    bool hasBuild = false;
    bool hasChip = false;
    const std::vector<std::string> lines = HeaderLines(capture.scenario);
    for (const std::string& line : lines) {
        // rfind with position 0 tests only the start of the line. The first match wins and later
        // ones stay plain header lines. A line with nothing after "Build: " has already lost its
        // trailing space in HeaderLines, so it does not match and build stays null on the page.
        if (!hasBuild && line.rfind("Build: ", 0) == 0) {
            build = line.substr(7);
            hasBuild = true;
        } else if (!hasChip && line.rfind("Chip: ", 0) == 0) {
            chip = line.substr(6);
            hasChip = true;
        }
    }
    Columns touchT, touchCode, touchValue, touchLine;
    Columns penT, penChannel, penCode, penValue, penText, penLine, penSource;
    Columns gripT, gripLine, gripCount, gripFrames;
    // The columns keep the order of the events, and the page relies on it: it takes the first and
    // last time as a lane's range and finds events by binary search. The events must therefore be
    // sorted by offsetUs.
    for (const ScenarioEvent& e : capture.scenario.events) {
        switch (e.kind) {
            case EventKind::kTouch:
                touchT.Int(e.offsetUs);
                touchCode.Int(e.event);
                touchValue.Int(e.value);
                touchLine.Int(e.line);
                break;
            case EventKind::kMainPen:
            case EventKind::kSubPen:
                // Main and sub events share one set of columns, and the script splits them into
                // lanes by the channel number. An event whose channel is not known gets 2,
                // whatever its kind says.
                penT.Int(e.offsetUs);
                // 0 main, 1 sub, 2 unknown: a recording cannot tell the channel.
                penChannel.Int(!e.channelKnown ? 2 : e.kind == EventKind::kSubPen ? 1 : 0);
                penCode.Int(e.event);
                penValue.Int(e.value);
                penText.Str(e.text);
                penLine.Int(e.line);
                penSource.Str(LineText(e));
                break;
            case EventKind::kGrip:
                gripT.Int(e.offsetUs);
                gripLine.Int(e.line);
                gripCount.Int(e.gripCount);
                // The frames are laid end to end without separators, and the script finds frame i
                // at index i * 53, so frame 2 starts at 106. A grip event with another number of
                // values would shift all frames after it.
                for (int32_t v : e.grip) gripFrames.Int(v);
                break;
        }
    }
    // These totals are taken from the scenario and not from the columns above. The page prints
    // them in its header, while the counts on its body element come from the lanes it built, so a
    // test can hold one against the other.
    const PlotCounts counts = CountLanes(capture.scenario);
    Columns header;
    for (const std::string& line : lines) header.Str(line);
    std::string json = "{\"name\":" + JsonString(capture.name) + ",\"header\":" + header.Array() +
                       ",\"build\":" + (hasBuild ? JsonString(build) : "null") +
                       ",\"chip\":" + (hasChip ? JsonString(chip) : "null");
    json += ",\"counts\":{\"touch\":" + std::to_string(counts.touch) +
            ",\"penMain\":" + std::to_string(counts.penMain) +
            ",\"penSub\":" + std::to_string(counts.penSub) +
            ",\"penUnknown\":" + std::to_string(counts.penUnknown) +
            ",\"grip\":" + std::to_string(counts.grip) + "}";
    json += ",\"touch\":{\"t\":" + touchT.Array() + ",\"code\":" + touchCode.Array() +
            ",\"value\":" + touchValue.Array() + ",\"line\":" + touchLine.Array() + "}";
    json += ",\"pen\":{\"t\":" + penT.Array() + ",\"channel\":" + penChannel.Array() +
            ",\"code\":" + penCode.Array() + ",\"value\":" + penValue.Array() +
            ",\"text\":" + penText.Array() + ",\"line\":" + penLine.Array() +
            ",\"source\":" + penSource.Array() + "}";
    json += ",\"grip\":{\"t\":" + gripT.Array() + ",\"line\":" + gripLine.Array() +
            ",\"count\":" + gripCount.Array() + ",\"frames\":" + gripFrames.Array() + "}}";
    return json;
}

std::string DifferenceJson(const CompareDifference& d) {
    std::string json = "{\"type\":\"" + std::string(CompareTypeName(d.type)) + "\"";
    // At least one side must be set, as this is dereferenced below without a test. When both are,
    // the kind comes from a; the script likewise places the mark at a's time first.
    const ScenarioEvent* some = d.a != nullptr ? d.a : d.b;
    const char* kind = some->kind == EventKind::kTouch  ? "touch"
                       : some->kind == EventKind::kGrip ? "grip"
                                                        : "pen";
    json += ",\"kind\":\"" + std::string(kind) + "\"";
    // A side that is not there leaves its keys out instead of writing null, because the script
    // tests aT, aLine and bLine against undefined. A null would pass that test and be taken for a
    // value.
    if (d.a != nullptr) {
        json += ",\"aT\":" + std::to_string(d.a->offsetUs) +
                ",\"aLine\":" + std::to_string(d.a->line) + ",\"a\":" + JsonString(LineText(*d.a));
    }
    if (d.b != nullptr) {
        json += ",\"bT\":" + std::to_string(d.b->offsetUs) +
                ",\"bLine\":" + std::to_string(d.b->line) + ",\"b\":" + JsonString(LineText(*d.b));
    }
    // Written even when the list is empty, since the script reads its length without checking that
    // it exists.
    json += ",\"fields\":" + JsonStrings(d.fields) + "}";
    return json;
}

}  // namespace

// Joins the captures, the verdict and the differences into the object that PlotPage embeds. The
// order of the captures matters: with exactly two, the script calls the first A and the second B,
// and a difference's a and b sides must refer to them in that order. The pointers in captures must
// not be null.
std::string PlotDataJson(const PlotPageInput& input) {
    std::string json = "{\"captures\":[";
    for (size_t i = 0; i < input.captures.size(); ++i) {
        json += (i == 0 ? "" : ",") + CaptureJson(*input.captures[i]);
    }
    // An empty verdict becomes null, and the page then shows no verdict line at all.
    json += "],\"verdict\":" +
            (input.verdict.empty() ? std::string("null") : JsonString(input.verdict));
    json += ",\"differences\":[";
    for (size_t i = 0; i < input.differences.size(); ++i) {
        json += (i == 0 ? "" : ",") + DifferenceJson(input.differences[i]);
    }
    json += "]}";
    // In a <script> block, "</script" or "<!--" in a text would end or upset it: '<' only
    // stands in a JSON string, where \u003c is the same character.
    std::string safe;
    // A lower bound only: each '<' grows from one character to six, and the string makes room for
    // that itself.
    safe.reserve(json.size());
    for (char c : json) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe.push_back(c);
        }
    }
    return safe;
}

}  // namespace tpctl
