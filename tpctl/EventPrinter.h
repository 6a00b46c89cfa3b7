// How an event that reaches the client is printed: a line for people, or a JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tpctl {

// t: seconds since the start of the listen.
std::string TouchLine(bool json, double t, int32_t event, int32_t value);
std::string PenLine(bool json, double t, int32_t event, int32_t value, const std::string& text);
std::string GripLine(bool json, double t, const std::vector<int32_t>& data);

}  // namespace tpctl
