#include "Output.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tptext/Text.h"

namespace tpctl {

std::string JsonString(std::string_view s) {
    return tptext::JsonString(s);
}

std::string HexBytes(std::string_view s) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        const unsigned char byte = static_cast<unsigned char>(c);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
    return out;
}

std::string JsonInts(const std::vector<int32_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out.push_back(',');
        out += std::to_string(values[i]);
    }
    return out + "]";
}

std::string JsonStrings(const std::vector<std::string>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out.push_back(',');
        out += JsonString(values[i]);
    }
    return out + "]";
}

std::string Seconds(double seconds) {
    char text[32];
    snprintf(text, sizeof(text), "%.3f", seconds);
    return text;
}

JsonObject& JsonObject::Raw(std::string_view key, const std::string& encoded) {
    if (!mBody.empty()) mBody.push_back(',');
    mBody += JsonString(key);
    mBody.push_back(':');
    mBody += encoded;
    return *this;
}

JsonObject& JsonObject::Str(std::string_view key, std::string_view value) {
    Raw(key, JsonString(value));
    if (!tptext::IsUtf8(value)) Raw(std::string(key) + "_hex", JsonString(HexBytes(value)));
    return *this;
}

JsonObject& JsonObject::Strs(std::string_view key, const std::vector<std::string>& values) {
    Raw(key, JsonStrings(values));
    bool utf8 = true;
    for (const std::string& value : values) utf8 = utf8 && tptext::IsUtf8(value);
    if (utf8) return *this;
    std::vector<std::string> hex;
    for (const std::string& value : values) hex.push_back(HexBytes(value));
    return Raw(std::string(key) + "_hex", JsonStrings(hex));
}

JsonObject& JsonObject::Int(std::string_view key, int64_t value) {
    return Raw(key, std::to_string(value));
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
    return Raw(key, value ? "true" : "false");
}

std::string Counted(size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string Quoted(std::string_view s) {
    return "\"" + tptext::Printable(s, true, true) + "\"";
}

namespace {

std::atomic<bool> gWriteFailed{false};

}  // namespace

void ReportWriteError(int error) {
    if (gWriteFailed.exchange(true)) return;
    fprintf(stderr, "tpctl: cannot write the output: %s\n", strerror(error));
}

bool WriteFailed() {
    return gWriteFailed.load();
}

bool FinishOutput() {
    if (WriteFailed()) return false;
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) {
        ReportWriteError(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool Output::Line(const std::string& line) {
    std::lock_guard<std::mutex> lock(mLock);
    if (WriteFailed()) return false;
    errno = 0;
    std::string whole = line + "\n";
    if (fwrite(whole.data(), 1, whole.size(), mTo) != whole.size() || fflush(mTo) != 0) {
        ReportWriteError(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace tpctl
