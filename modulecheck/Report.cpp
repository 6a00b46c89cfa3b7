/*
 * Prints one line per clause as it is reported and keeps the tally from which the final line is
 * built. Clause sorts each result into failed, not checked or held; Verdict reads those lists, so
 * it belongs after the last Clause. Both write text or a JSON object to stdout, as chosen at
 * construction.
 */
#include "Report.h"

#include <cstdio>

#include "tptext/Text.h"

namespace modulecheck {

namespace {

// Module texts come escaped in a clause's line (Printable); a path or a message may hold any
// bytes: valid UTF-8 stays as it is, and every other byte becomes U+FFFD.
std::string Json(const std::string& text) {
    return tptext::JsonString(text);
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++) out += (i > 0 ? "," : "") + Json(items[i]);
    return out + "]";
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

void Put(const std::string& line) {
    fputs((line + "\n").c_str(), stdout);
    // Flushed per line, so that a reader at the other end of a pipe sees each clause as it
    // finishes.
    fflush(stdout);
}

}  // namespace

void Report::Clause(const ClauseLine& line) {
    const ClauseResult& r = line.result;
    mClauses++;
    if (!r.ok) mFailed.push_back(line.id);
    // A failed clause is listed as failed alone, even when its checked flag is false.
    if (r.ok && !r.checked) mNotChecked.push_back(line.id);
    if (mJson) {
        std::string json = "{\"type\":\"clause\",\"clause\":" + Json(line.id) +
                           ",\"checks\":" + Json(line.what) +
                           ",\"ok\":" + (r.ok ? "true" : "false") +
                           ",\"checked\":" + (r.checked ? "true" : "false");
        if (!r.ok) json += ",\"saw\":" + Json(r.saw) + ",\"asks\":" + Json(r.asks);
        if (!r.note.empty()) json += ",\"note\":" + Json(r.note);
        Put(json + "}");
        return;
    }
    const char* status = !r.ok ? "FAIL" : r.checked ? "ok  " : "skip";
    std::string text = std::string(status) + "  " + line.id + ": " + line.what;
    if (!r.ok) text += ": saw " + r.saw + "; the contract asks: " + r.asks;
    if (!r.note.empty()) text += " (" + r.note + ")";
    Put(text);
}

// Clauses that were not checked do not spoil the verdict: with 9 clauses, 2 of them unchecked, the
// text says all 9 hold and then names the 2 in brackets.
bool Report::Verdict() {
    const bool ok = mFailed.empty();
    if (mJson) {
        Put("{\"type\":\"outcome\",\"module\":" + Json(mModule) +
            ",\"ok\":" + (ok ? "true" : "false") + ",\"clauses\":" + std::to_string(mClauses) +
            ",\"failed\":" + JsonList(mFailed) + ",\"not_checked\":" + JsonList(mNotChecked) + "}");
        return ok;
    }
    std::string text = ok ? "verdict: pass: all " + std::to_string(mClauses) + " clauses hold"
                          : "verdict: FAIL: " + std::to_string(mFailed.size()) + " of " +
                                       std::to_string(mClauses) +
                                       " clauses fail: " + Joined(mFailed);
    if (!mNotChecked.empty()) text += " (not checked: " + Joined(mNotChecked) + ")";
    Put(text + " for " + mModule);
    return ok;
}

// The object's exit value of 2 repeats the status that main and Check return after calling this.
void Report::Error(const std::string& message) {
    fprintf(stderr, "touchscreen_module_check: %s\n", message.c_str());
    if (mJson) {
        Put("{\"type\":\"error\",\"ok\":false,\"exit\":2,\"message\":" + Json(message) + "}");
    }
}

}  // namespace modulecheck
