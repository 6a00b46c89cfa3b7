// How tpctl writes what the client receives: plain lines for people, or one JSON object a line.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tpctl {

// s as a JSON string, quotes included. Bytes that are not valid UTF-8 come out as \u00XX.
std::string JsonString(std::string_view s);
std::string JsonInts(const std::vector<int32_t>& values);
std::string JsonStrings(const std::vector<std::string>& values);
// Seconds with millisecond precision, e.g. 0.250.
std::string Seconds(double seconds);

// Builds one JSON object: {"key":value,...}. Values are added already encoded.
class JsonObject {
  public:
    JsonObject& Raw(std::string_view key, const std::string& encoded);
    JsonObject& Str(std::string_view key, std::string_view value);
    JsonObject& Int(std::string_view key, int64_t value);
    JsonObject& Bool(std::string_view key, bool value);
    std::string Text() const { return "{" + mBody + "}"; }

  private:
    std::string mBody;
};

// Writes whole lines to stdout; lines from different threads never mix.
class Output {
  public:
    explicit Output(bool json) : mJson(json) {}
    bool json() const { return mJson; }
    void Line(const std::string& line);

  private:
    const bool mJson;
    std::mutex mLock;
};

}  // namespace tpctl
