// How tpctl writes what the client receives: plain lines for people, or one JSON object a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tpctl {

// s as a JSON string, quotes included: valid UTF-8 as it is, and U+FFFD (the replacement
// character) for each byte that is not part of valid UTF-8, as JSON strings hold characters,
// not bytes. JsonObject::Str keeps such bytes beside it.
std::string JsonString(std::string_view s);
// Every byte of s as two lower-case hex digits.
std::string HexBytes(std::string_view s);
std::string JsonInts(const std::vector<int32_t>& values);
std::string JsonStrings(const std::vector<std::string>& values);
// Seconds with millisecond precision, e.g. 0.250.
std::string Seconds(double seconds);
// "1 event", "2 events": n and the noun, singular or plural.
std::string Counted(size_t n, const std::string& noun);
// s in double quotes for people: valid UTF-8 as it is, quotes, backslashes and what a terminal
// would not show escaped.
std::string Quoted(std::string_view s);

// Says once, on stderr, that the output cannot be written (error is an errno). Every later call
// only returns; true once one has been made.
void ReportWriteError(int error);
bool WriteFailed();
// Flushes stdout at the end of a run; false (reported) when what was written did not get out.
bool FinishOutput();

// Builds one JSON object: {"key":value,...}. Values are added already encoded.
class JsonObject {
  public:
    JsonObject& Raw(std::string_view key, const std::string& encoded);
    // A text. One that is not valid UTF-8 gets a second field, KEY_hex, with its exact bytes
    // in hex: in the string a replacement character stands for each byte that is not UTF-8,
    // and a byte 0xff and the character U+00FF would otherwise read the same.
    JsonObject& Str(std::string_view key, std::string_view value);
    // A list of texts; where one is not valid UTF-8, KEY_hex lists the bytes of each in hex.
    JsonObject& Strs(std::string_view key, const std::vector<std::string>& values);
    JsonObject& Int(std::string_view key, int64_t value);
    JsonObject& Bool(std::string_view key, bool value);
    std::string Text() const { return "{" + mBody + "}"; }

  private:
    std::string mBody;
};

// Writes whole lines to stdout; lines from different threads never mix. A line that cannot be
// written is reported (once) and Line returns false; nothing is written after that.
class Output {
  public:
    // to: stdout, or stderr where stdout carries a recording (listen --record -).
    explicit Output(bool json, FILE* to = stdout) : mJson(json), mTo(to) {}
    bool json() const { return mJson; }
    bool Line(const std::string& line);

  private:
    const bool mJson;
    FILE* const mTo;
    std::mutex mLock;
};

}  // namespace tpctl
