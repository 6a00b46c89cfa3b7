// compare: two recordings or scenarios, event by event, as the verdict of a capture and its
// replay. Events of each kind are matched in order by their content; what does not match is
// missing (in A, not in B), extra (in B, not in A) or changed, and with --time-tolerance a
// matched pair whose times are further apart is a drift.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "Compare.h"
#include "ScenarioFiles.h"
#include "Stream.h"
#include "sim/Scenario.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

using sim::EventKind;
using sim::ScenarioEvent;

// How far ahead a mismatch looks for the events to match again: past it, the two events where
// the streams part are taken as one changed event.
constexpr size_t kLookAhead = 32;
// The differences printed; the outcome counts all of them.
constexpr size_t kShownMax = 20;

enum Field : unsigned {
    kCode = 1,
    kValue = 2,
    kText = 4,
    kFrame = 8,
    kChannel = 16,
};

enum class Family { kTouch, kPen, kGrip };
constexpr const char* kFamilyNames[] = {"touch", "pen", "grip"};

Family FamilyOf(EventKind kind) {
    switch (kind) {
        case EventKind::kTouch:
            return Family::kTouch;
        case EventKind::kMainPen:
        case EventKind::kSubPen:
            return Family::kPen;
        case EventKind::kGrip:
            break;
    }
    return Family::kGrip;
}

// What set a pair apart in their content, and what tpctl let pass that differs.
struct Likeness {
    unsigned fields = 0;  // Field bits; 0 when they match
    bool touchValueZero = false;
    bool penChannelUnknown = false;
};

Likeness Compare(const ScenarioEvent& a, const ScenarioEvent& b) {
    Likeness like;
    if (a.event != b.event && FamilyOf(a.kind) != Family::kGrip) like.fields |= kCode;
    switch (FamilyOf(a.kind)) {
        case Family::kTouch:
            // 0 is what the service delivers for every touch (its device reads no value), and
            // what a scenario's touch without a value holds: it matches any value.
            if (a.value != b.value) {
                if (a.value != 0 && b.value != 0) {
                    like.fields |= kValue;
                } else {
                    like.touchValueZero = true;
                }
            }
            break;
        case Family::kPen:
            if (a.value != b.value) like.fields |= kValue;
            if (a.text != b.text) like.fields |= kText;
            // A recording cannot tell the channel: unknown matches either.
            if (a.channelKnown && b.channelKnown) {
                if (a.kind != b.kind) like.fields |= kChannel;
            } else if (a.channelKnown != b.channelKnown) {
                like.penChannelUnknown = true;
            }
            break;
        case Family::kGrip:
            if (a.grip != b.grip) like.fields |= kFrame;
            break;
    }
    return like;
}

bool Same(const ScenarioEvent& a, const ScenarioEvent& b) {
    return Compare(a, b).fields == 0;
}

struct Difference {
    enum Type { kMissing, kExtra, kChanged, kDrift };
    Type type;
    const ScenarioEvent* a;  // null for an extra event
    const ScenarioEvent* b;  // null for a missing one
    unsigned fields = 0;     // kChanged
    int64_t at() const { return a != nullptr ? a->offsetUs : b->offsetUs; }
};

constexpr const char* kTypeNames[] = {"missing", "extra", "changed", "drift"};

struct Verdict {
    std::vector<Difference> differences;
    bool touchValueZero = false;
    bool penChannelUnknown = false;
};

// Aligns the events of one family, each in its file's order.
class Aligner {
  public:
    Aligner(const std::vector<const ScenarioEvent*>& a, const std::vector<const ScenarioEvent*>& b,
            int64_t toleranceUs, Verdict* verdict)
        : mA(a), mB(b), mToleranceUs(toleranceUs), mVerdict(verdict) {}

    void Run() {
        size_t i = 0;
        size_t j = 0;
        while (i < mA.size() || j < mB.size()) {
            if (i == mA.size()) {
                Add(Difference::kExtra, nullptr, mB[j++]);
            } else if (j == mB.size()) {
                Add(Difference::kMissing, mA[i++], nullptr);
            } else if (Same(*mA[i], *mB[j])) {
                Matched(*mA[i++], *mB[j++]);
            } else {
                Part(&i, &j);
            }
        }
    }

  private:
    // Where a[i] and b[j] differ: the nearest pair further on that matches again (fewest events
    // passed over; of those, as many on each side, which are then changed events), or else the
    // two as one changed event.
    void Part(size_t* i, size_t* j) {
        for (size_t passed = 1; passed <= 2 * kLookAhead; ++passed) {
            for (size_t spread = 0; spread <= passed; ++spread) {
                // k events of a and l of b passed over, k + l = passed, |k - l| = spread.
                if ((passed + spread) % 2 != 0) continue;
                const size_t more = (passed + spread) / 2;
                const size_t less = passed - more;
                if (more > kLookAhead) continue;
                for (int side = 0; side < (spread == 0 ? 1 : 2); ++side) {
                    const size_t k = side == 0 ? more : less;
                    const size_t l = side == 0 ? less : more;
                    if (*i + k < mA.size() && *j + l < mB.size() &&
                        Same(*mA[*i + k], *mB[*j + l])) {
                        Skip(i, j, k, l);
                        return;
                    }
                }
            }
        }
        Skip(i, j, 1, 1);
    }

    // Passes over k events of a and l of b: changed in pairs, the rest missing or extra.
    void Skip(size_t* i, size_t* j, size_t k, size_t l) {
        const size_t pairs = std::min(k, l);
        for (size_t t = 0; t < pairs; ++t) {
            const Likeness like = Compare(*mA[*i + t], *mB[*j + t]);
            Add(Difference::kChanged, mA[*i + t], mB[*j + t], like.fields);
        }
        for (size_t t = pairs; t < k; ++t) Add(Difference::kMissing, mA[*i + t], nullptr);
        for (size_t t = pairs; t < l; ++t) Add(Difference::kExtra, nullptr, mB[*j + t]);
        *i += k;
        *j += l;
    }

    void Matched(const ScenarioEvent& a, const ScenarioEvent& b) {
        const Likeness like = Compare(a, b);
        mVerdict->touchValueZero = mVerdict->touchValueZero || like.touchValueZero;
        mVerdict->penChannelUnknown = mVerdict->penChannelUnknown || like.penChannelUnknown;
        if (mToleranceUs >= 0 && std::llabs(b.offsetUs - a.offsetUs) > mToleranceUs) {
            Add(Difference::kDrift, &a, &b);
        }
    }

    void Add(Difference::Type type, const ScenarioEvent* a, const ScenarioEvent* b,
             unsigned fields = 0) {
        mVerdict->differences.push_back({type, a, b, fields});
    }

    const std::vector<const ScenarioEvent*>& mA;
    const std::vector<const ScenarioEvent*>& mB;
    const int64_t mToleranceUs;
    Verdict* mVerdict;
};

using Events = std::vector<const ScenarioEvent*>;

// Each pen channel has a worker of its own, so a recording (where no pen event has a channel)
// may hold two events of the two channels, due close together, in either order. Against a file
// that knows the channels, each of the recording's pen events is taken as one of the channel
// whose next events it matches (or, matching none, of the channel whose next event is due
// nearest), and each channel is compared on its own, as the kinds are.
void SplitByChannel(const Events& known, const Events& unknown, Events knownOf[2],
                    Events unknownOf[2]) {
    for (const ScenarioEvent* e : known)
        knownOf[e->kind == EventKind::kSubPen ? 1 : 0].push_back(e);
    std::vector<bool> taken[2] = {std::vector<bool>(knownOf[0].size()),
                                  std::vector<bool>(knownOf[1].size())};
    size_t head[2] = {0, 0};  // every event before it is taken
    for (const ScenarioEvent* u : unknown) {
        int channel = -1;
        size_t at = 0;
        for (int c = 0; c < 2; ++c) {
            for (size_t i = head[c], seen = 0; i < knownOf[c].size() && seen < kLookAhead; ++i) {
                if (taken[c][i]) continue;
                ++seen;
                if (!Same(*knownOf[c][i], *u)) continue;
                if (channel < 0 || knownOf[c][i]->offsetUs < knownOf[channel][at]->offsetUs) {
                    channel = c;
                    at = i;
                }
                break;
            }
        }
        if (channel >= 0) {
            taken[channel][at] = true;
            while (head[channel] < taken[channel].size() && taken[channel][head[channel]]) {
                ++head[channel];
            }
        } else {
            auto distance = [&](int c) {
                return head[c] < knownOf[c].size()
                               ? std::llabs(knownOf[c][head[c]]->offsetUs - u->offsetUs)
                               : INT64_MAX;
            };
            channel = distance(1) < distance(0) ? 1 : 0;
        }
        unknownOf[channel].push_back(u);
    }
}

bool AllKnown(const Events& events, bool known) {
    return std::all_of(events.begin(), events.end(),
                       [&](const ScenarioEvent* e) { return e->channelKnown == known; });
}

Verdict CompareScenarios(const sim::Scenario& a, const sim::Scenario& b, int64_t toleranceUs) {
    Verdict verdict;
    for (Family family : {Family::kTouch, Family::kPen, Family::kGrip}) {
        Events of[2];
        for (int side = 0; side < 2; ++side) {
            for (const ScenarioEvent& e : (side == 0 ? a : b).events) {
                if (FamilyOf(e.kind) == family) of[side].push_back(&e);
            }
        }
        const bool split = family == Family::kPen && !of[0].empty() && !of[1].empty() &&
                           ((AllKnown(of[0], true) && AllKnown(of[1], false)) ||
                            (AllKnown(of[0], false) && AllKnown(of[1], true)));
        if (!split) {
            Aligner(of[0], of[1], toleranceUs, &verdict).Run();
            continue;
        }
        const int known = of[0].front()->channelKnown ? 0 : 1;
        Events channels[2][2];  // [side][channel]
        SplitByChannel(of[known], of[1 - known], channels[known], channels[1 - known]);
        for (int c = 0; c < 2; ++c) {
            Aligner(channels[0][c], channels[1][c], toleranceUs, &verdict).Run();
        }
    }
    // In the order of time, as the files read; each family keeps its own order.
    std::stable_sort(verdict.differences.begin(), verdict.differences.end(),
                     [](const Difference& x, const Difference& y) { return x.at() < y.at(); });
    return verdict;
}

std::string Micros(int64_t us) {
    char text[32];
    snprintf(text, sizeof(text), "%s%lld.%06lld", us < 0 ? "-" : "",
             static_cast<long long>(std::llabs(us) / 1000000),
             static_cast<long long>(std::llabs(us) % 1000000));
    return text;
}

// The event as its scenario line.
std::string EventText(const ScenarioEvent& e) {
    std::string line;
    std::string reason;
    if (!sim::FormatScenarioEvent(e, &line, &reason)) return Micros(e.offsetUs) + " ?";
    return line;
}

std::vector<std::string> FieldList(unsigned fields) {
    static constexpr std::pair<Field, const char*> kNames[] = {{kCode, "code"},
                                                               {kValue, "value"},
                                                               {kText, "text"},
                                                               {kFrame, "frame"},
                                                               {kChannel, "channel"}};
    std::vector<std::string> list;
    for (const auto& [field, name] : kNames) {
        if ((fields & field) != 0) list.push_back(name);
    }
    return list;
}

std::string FieldNames(unsigned fields) {
    std::string names;
    for (const std::string& name : FieldList(fields)) names += (names.empty() ? "" : ", ") + name;
    return names;
}

std::string Where(const std::string& name, const ScenarioEvent& e) {
    return tptext::Printable(name) + " line " + std::to_string(e.line) + ": " + EventText(e);
}

std::string DifferenceLine(const CompareOptions& options, const Difference& d) {
    const std::string& a = options.names[0];
    const std::string& b = options.names[1];
    switch (d.type) {
        case Difference::kMissing:
            return "missing: " + Where(a, *d.a);
        case Difference::kExtra:
            return "extra: " + Where(b, *d.b);
        case Difference::kChanged:
            return "changed (" + FieldNames(d.fields) + "): " + Where(a, *d.a) + "; " +
                   Where(b, *d.b);
        case Difference::kDrift:
            break;
    }
    const int64_t by = d.b->offsetUs - d.a->offsetUs;
    return "drift " + std::string(by > 0 ? "+" : "") + Micros(by) + " s: " + Where(a, *d.a) + "; " +
           Where(b, *d.b);
}

std::string DifferenceJson(const Difference& d) {
    JsonObject json;
    const ScenarioEvent& some = d.a != nullptr ? *d.a : *d.b;
    json.Str("type", "difference")
            .Str("difference", kTypeNames[d.type])
            .Str("kind", kFamilyNames[static_cast<int>(FamilyOf(some.kind))]);
    if (d.type == Difference::kChanged) json.Strs("fields", FieldList(d.fields));
    if (d.type == Difference::kDrift) json.Raw("drift", Micros(d.b->offsetUs - d.a->offsetUs));
    if (d.a != nullptr) {
        json.Int("a_line", d.a->line).Raw("a_t", Micros(d.a->offsetUs)).Str("a", EventText(*d.a));
    }
    if (d.b != nullptr) {
        json.Int("b_line", d.b->line).Raw("b_t", Micros(d.b->offsetUs)).Str("b", EventText(*d.b));
    }
    return json.Text();
}

std::string Load(const std::string& file, std::string* name,
                 std::shared_ptr<const sim::Scenario>* out) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    if (ReadScenario(file, name, &scenario, &error) != 0) {
        if (error.line == 0) return error.reason;
        return tptext::Printable(*name) + " line " + std::to_string(error.line) + ": " +
               error.reason;
    }
    *out = std::make_shared<const sim::Scenario>(std::move(scenario));
    return "";
}

std::string KindCounts(const sim::Scenario& s) {
    const size_t pen = s.CountOf(EventKind::kMainPen) + s.CountOf(EventKind::kSubPen);
    return "touch " + std::to_string(s.CountOf(EventKind::kTouch)) + ", pen " +
           std::to_string(pen) + ", grip " + std::to_string(s.CountOf(EventKind::kGrip));
}

std::string CheckCompare(Invocation& inv) {
    CompareOptions& options = inv.compare;
    std::vector<std::string> files;
    bool tolerance = false;
    for (size_t i = 0; i < inv.args.size(); ++i) {
        std::string arg = inv.args[i];
        if (arg == "--time-tolerance" || arg.rfind("--time-tolerance=", 0) == 0) {
            if (tolerance) return "--time-tolerance is given twice";
            tolerance = true;
            std::string text;
            if (arg != "--time-tolerance") {
                text = arg.substr(arg.find('=') + 1);
            } else if (i + 1 < inv.args.size()) {
                text = inv.args[++i];
            } else {
                return "--time-tolerance needs seconds";
            }
            int64_t micros = 0;
            if (!tptext::ParseMicros(text, &micros)) {
                return "--time-tolerance must be a number of seconds, 0 or more with at most 6 "
                       "decimals, not '" +
                       tptext::Printable(text) + "'";
            }
            options.toleranceUs = micros;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + tptext::Printable(arg) + "'";
        } else if (files.size() == 2) {
            return "unexpected argument '" + tptext::Printable(arg) + "' (usage: compare " +
                   inv.command->usage + ")";
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() < 2)
        return "it needs two files, A and B (usage: compare " + std::string(inv.command->usage) +
               ")";
    if (files[0] == "-" && files[1] == "-") return "standard input can be one of the two, not both";
    for (int side = 0; side < 2; ++side) {
        options.files[side] = files[side];
        inv.readsStandardInput = inv.readsStandardInput || files[side] == "-";
        // What an earlier listen of the run records is read once that listen has made it.
        if (RecordedBefore(inv, files[side])) {
            options.names[side] = files[side];
            continue;
        }
        std::string error = Load(files[side], &options.names[side], &options.scenarios[side]);
        if (!error.empty()) return error;
    }
    return "";
}

bool RunCompare(Context& ctx, const Invocation& inv) {
    CompareOptions options = inv.compare;
    for (int side = 0; side < 2; ++side) {
        if (options.scenarios[side] != nullptr) continue;
        std::string error =
                Load(options.files[side], &options.names[side], &options.scenarios[side]);
        if (!error.empty()) {
            fprintf(stderr, "tpctl: compare: %s\n", error.c_str());
            if (ctx.out.json()) {
                ctx.out.Line(JsonObject()
                                     .Str("type", "compare")
                                     .Bool("ok", false)
                                     .Str("reason", error)
                                     .Text());
            }
            return false;
        }
    }
    const sim::Scenario& a = *options.scenarios[0];
    const sim::Scenario& b = *options.scenarios[1];
    const Verdict verdict = CompareScenarios(a, b, options.toleranceUs);
    const std::vector<Difference>& differences = verdict.differences;

    if (verdict.penChannelUnknown) {
        fprintf(stderr,
                "tpctl: note: pen events of no known channel (\"pen unknown\", as a recording "
                "has them: onPenFrepEvent carries none) match either channel\n");
    }
    if (verdict.touchValueZero) {
        fprintf(stderr,
                "tpctl: note: a touch value of 0 matches any value: the service delivers every "
                "touch event with value 0, and a touch line without a value has 0\n");
    }

    const size_t shown = std::min(differences.size(), kShownMax);
    for (size_t i = 0; i < shown; ++i) {
        const std::string line = ctx.out.json() ? DifferenceJson(differences[i])
                                                : DifferenceLine(options, differences[i]);
        if (!ctx.out.Line(line)) return false;
    }

    size_t counts[4] = {};
    for (const Difference& d : differences) ++counts[d.type];
    const bool same = differences.empty();
    if (ctx.out.json()) {
        JsonObject json;
        json.Str("type", "compare")
                .Bool("ok", same)
                .Str("a", options.names[0])
                .Str("b", options.names[1])
                .Int("a_events", static_cast<int64_t>(a.events.size()))
                .Int("b_events", static_cast<int64_t>(b.events.size()));
        if (options.toleranceUs >= 0) json.Raw("time_tolerance", Micros(options.toleranceUs));
        json.Int("differences", static_cast<int64_t>(differences.size()));
        for (int type = 0; type < 4; ++type) {
            json.Int(kTypeNames[type], static_cast<int64_t>(counts[type]));
        }
        ctx.out.Line(json.Int("shown", static_cast<int64_t>(shown)).Text());
        return same;
    }
    std::string line = "compare: " + tptext::Printable(options.names[0]) + " and " +
                       tptext::Printable(options.names[1]);
    if (same) {
        line += " match: " + Counted(a.events.size(), "event") + " (" + KindCounts(a) + ")";
        if (options.toleranceUs >= 0)
            line += ", times within " + Micros(options.toleranceUs) + " s";
    } else {
        line += " differ: " + Counted(differences.size(), "difference") + " (";
        for (int type = 0; type < 4; ++type) {
            line += std::string(type == 0 ? "" : ", ") + std::to_string(counts[type]) + " " +
                    kTypeNames[type];
        }
        line += ") in " + std::to_string(a.events.size()) + " and " +
                Counted(b.events.size(), "event");
        if (shown < differences.size()) line += "; the first " + std::to_string(shown) + " above";
    }
    ctx.out.Line(line);
    return same;
}

}  // namespace

const Command kCompareCommand = {
        "compare",
        "A B [--time-tolerance S]",
        "compare two recordings or scenarios, event by event",
        "Reads A and B as scenarios (a recording is one; - is standard input) and matches\n"
        "their events of each kind in order, by content. It prints the first 20\n"
        "differences, each with its lines: missing (in A, not in B), extra (in B, not in\n"
        "A), changed (code, value, text, frame, channel), then a verdict. With\n"
        "--time-tolerance S, a matched event whose times differ by more than S seconds is\n"
        "a drift. Between kinds order does not matter: each is delivered on its own.\n"
        "\"pen unknown\" (a recording's pen event) matches either channel, in either\n"
        "order, since each channel has a worker of its own; a touch value of 0 matches\n"
        "any, since the service delivers every touch event with value 0. Exit status 0\n"
        "when they match, 1 when they differ, 2 when a file cannot be read as a scenario.",
        "",
        CheckCompare,
        RunCompare,
        false};

}  // namespace tpctl
