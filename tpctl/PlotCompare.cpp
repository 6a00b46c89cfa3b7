// The differences that plot marks on a page of two captures: compare's own, as `tpctl compare A
// B` prints them, so that the page and compare never disagree. compare has no call that hands
// its differences back yet, so this runs compare as a subcommand, into memory, and reads what it
// prints: its verdict line, and in JSON the differences it shows (the first 20; the verdict
// counts all of them).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "Commands.h"
#include "Plot.h"
#include "sim/Scenario.h"

namespace tpctl {

namespace {

// What compare prints with json or without, or an error message. quiet: without its notes on
// stderr, which the first run has given already. plot runs alone here, with no service and no
// other thread, so stderr may be set aside for the call.
std::string RunInMemory(const Invocation& inv, bool json, bool quiet,
                        std::vector<std::string>* lines) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* to = open_memstream(&buffer, &size);
    if (to == nullptr) return "cannot run compare in memory";
    int savedStderr = -1;
    if (quiet) {
        fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
            if (savedStderr >= 0) dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    {
        Output out(json, to);
        Context ctx{out, nullptr, nullptr, nullptr, "", "", "", ""};
        inv.command->run(ctx, inv);
    }
    if (savedStderr >= 0) {
        fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
    }
    fclose(to);
    std::string text(buffer, size);
    free(buffer);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return "";
}

// The value of "key": a number or a string of plain words, as compare writes them; "" when
// the line has none.
std::string Field(const std::string& line, const std::string& key) {
    const std::string head = "\"" + key + "\":";
    const size_t at = line.find(head);
    if (at == std::string::npos) return "";
    size_t from = at + head.size();
    if (from < line.size() && line[from] == '"') {
        const size_t end = line.find('"', from + 1);
        return end == std::string::npos ? "" : line.substr(from + 1, end - from - 1);
    }
    size_t end = from;
    while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    return line.substr(from, end - from);
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    const size_t at = line.find("\"fields\":[");
    if (at == std::string::npos) return fields;
    const size_t end = line.find(']', at);
    std::string list = line.substr(at + 10, end - at - 10);
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        if (name.size() >= 2) fields.push_back(name.substr(1, name.size() - 2));
        start = comma + 1;
    }
    return fields;
}

const sim::ScenarioEvent* AtLine(const std::map<int, const sim::ScenarioEvent*>& lines,
                                 const std::string& line) {
    if (line.empty()) return nullptr;
    auto found = lines.find(atoi(line.c_str()));
    return found == lines.end() ? nullptr : found->second;
}

}  // namespace

std::string PlotDifferences(const PlotCapture& a, const PlotCapture& b, int64_t toleranceUs,
                            std::vector<PlotDifference>* differences, std::string* verdict) {
    Invocation inv;
    inv.command = FindCommand("compare");
    const PlotCapture* sides[2] = {&a, &b};
    std::map<int, const sim::ScenarioEvent*> lines[2];
    for (int side = 0; side < 2; ++side) {
        inv.compare.files[side] = sides[side]->name;
        inv.compare.names[side] = sides[side]->name;
        // Not owned: compare is done with them before this returns.
        inv.compare.scenarios[side] = std::shared_ptr<const sim::Scenario>(
                &sides[side]->scenario, [](const sim::Scenario*) {});
        for (const sim::ScenarioEvent& e : sides[side]->scenario.events) lines[side][e.line] = &e;
    }
    inv.compare.toleranceUs = toleranceUs;

    std::vector<std::string> plain;
    std::string error = RunInMemory(inv, false, false, &plain);
    if (!error.empty()) return error;
    if (plain.empty()) return "compare printed no verdict";
    *verdict = plain.back();

    std::vector<std::string> json;
    error = RunInMemory(inv, true, true, &json);
    if (!error.empty()) return error;
    for (const std::string& line : json) {
        if (Field(line, "type") != "difference") continue;
        PlotDifference d;
        d.type = Field(line, "difference");
        d.a = AtLine(lines[0], Field(line, "a_line"));
        d.b = AtLine(lines[1], Field(line, "b_line"));
        d.fields = Fields(line);
        if (d.a == nullptr && d.b == nullptr) continue;
        differences->push_back(std::move(d));
    }
    return "";
}

}  // namespace tpctl
