#include "EventPrinter.h"

#include <cstdio>

#include "Output.h"

namespace tpctl {

namespace {

std::string Stamp(double t) {
    char text[32];
    snprintf(text, sizeof(text), "[%8.3f] ", t);
    return text;
}

JsonObject EventObject(const char* kind, double t) {
    JsonObject object;
    object.Str("type", "event").Str("kind", kind).Raw("t", Seconds(t));
    return object;
}

}  // namespace

std::string TouchLine(bool json, double t, int32_t event, int32_t value) {
    if (json) return EventObject("touch", t).Int("event", event).Int("value", value).Text();
    return Stamp(t) + "touch  event=" + std::to_string(event) + " value=" + std::to_string(value);
}

std::string PenLine(bool json, double t, int32_t event, int32_t value, const std::string& text) {
    if (json) {
        return EventObject("pen", t)
                .Int("event", event)
                .Int("value", value)
                .Str("text", text)
                .Text();
    }
    return Stamp(t) + "pen    event=" + std::to_string(event) + " value=" + std::to_string(value) +
           " text=" + Quoted(text);
}

std::string GripLine(bool json, double t, const std::vector<int32_t>& data) {
    if (json) return EventObject("grip", t).Raw("data", JsonInts(data)).Text();
    // Trailing zeros are left out, and counted: most frames use few of the 53 values.
    size_t shown = data.size();
    while (shown > 0 && data[shown - 1] == 0) --shown;
    std::string line = Stamp(t) + "grip   [" + std::to_string(data.size()) + "]";
    for (size_t i = 0; i < shown; ++i) line += " " + std::to_string(data[i]);
    if (shown < data.size()) line += " (+" + std::to_string(data.size() - shown) + " zeros)";
    return line;
}

}  // namespace tpctl
