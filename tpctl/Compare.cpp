// compare: two recordings or scenarios, event by event, as the verdict of a capture and its
// replay. The events of each kind are aligned as diff aligns lines (Alignment.h): the fewest
// missing (in A, not in B) and extra (in B, not in A); where a missing and an extra event stand
// at the same place and differ only in a value, a text or a frame, they are one changed event;
// with --time-tolerance a matched pair whose times are further apart is a drift.
#include "Compare.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "Alignment.h"
#include "Commands.h"
#include "Compare.h"
#include "ScenarioFiles.h"
#include "Stream.h"
#include "Suggest.h"
#include "sim/Scenario.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

const char kCompareUsage[] =
        "A B [--time-tolerance S] [--offset S | --align-start] [--max N | --all]";

const char kCompareDetails[] =
        "Reads A and B as scenarios (a recording is one; - is standard input) and aligns\n"
        "their events of each kind as diff aligns lines: the fewest missing (in A, not in\n"
        "B) and extra (in B, not in A); a missing and an extra event at the same place that\n"
        "differ only in value, text or frame are one changed event. It prints the first 20\n"
        "differences, each with its lines, then a verdict; --max N prints the first N,\n"
        "--all every one (--json always lists every one). With --time-tolerance S, a\n"
        "matched event whose times differ by more than S seconds is a drift (S at most\n"
        "604800, a week). --offset S takes S seconds from each time of B first (one\n"
        "capture started later);\n"
        "--align-start takes the offset that puts the first matched events together; the\n"
        "verdict says the offset. Between kinds order does not matter: each is delivered\n"
        "on its own. \"pen unknown\" (a recording's pen event) matches either channel, in\n"
        "either order, since each channel has a worker of its own; a touch value of 0\n"
        "matches any, since the service delivers every touch event with value 0. Captures\n"
        "of another build or chip (their \"# Build:\" or \"# Chip:\" lines) get a note.\n"
        "Exit status 0 when they match, 1 when they differ, 2 when an argument is bad or a\n"
        "file cannot be read as a scenario.";

using sim::EventKind;
using sim::ScenarioEvent;

// Two pen events of no known channel recorded this close together may have been due together
// on the two channels, which each have a worker of their own: two recordings may hold them in
// either order. Below the report interval of a pen (500 Hz and slower), so that one channel's
// events delivered out of order still differ.
constexpr int64_t kSimultaneousUs = 2000;
// The latest time of a scenario, in seconds: no tolerance or offset goes further.
const std::string kWeek = std::to_string(sim::kScenarioOffsetMaxUs / 1000000);
// The header lines that a note compares: the build, and the chip with its firmware.
constexpr const char* kHeaderKeys[] = {"Build", "Chip"};

enum Field : unsigned {
    kValue = 1,
    kText = 2,
    kFrame = 4,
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

// The content of two events of one family that the alignment pairs, a matched or a changed one.
Likeness Compare(const ScenarioEvent& a, const ScenarioEvent& b) {
    Likeness like;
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
            like.penChannelUnknown = a.channelKnown != b.channelKnown;
            break;
        case Family::kGrip:
            if (a.grip != b.grip) like.fields |= kFrame;
            break;
    }
    return like;
}

// An event as the alignment compares it. Two match when their ids are the same, their values
// are the same or one is 0 (touch values; 0 for the others, whose values are in the id), and
// their channels are the same or one is unknown (0). Two that do not match may still be one
// changed event when their codes match and their channels do: a touch or a pen event of the
// same code, or any two grip frames.
struct Key {
    uint32_t id = 0;
    int32_t value = 0;
    int32_t code = 0;
    uint8_t channel = 0;  // 0 unknown, 1 main, 2 sub
};

bool SameChannel(const Key& a, const Key& b) {
    return a.channel == b.channel || a.channel == 0 || b.channel == 0;
}

bool Matches(const Key& a, const Key& b) {
    return a.id == b.id && (a.value == b.value || a.value == 0 || b.value == 0) &&
           SameChannel(a, b);
}

bool Changed(const Key& a, const Key& b) {
    return a.code == b.code && SameChannel(a, b);
}

// The ids of contents: one for each distinct pen event (code, value, text) or grip frame.
class Contents {
  public:
    uint32_t Id(const std::string& bytes) {
        return mIds.emplace(bytes, static_cast<uint32_t>(mIds.size())).first->second;
    }

    Key KeyOf(const ScenarioEvent& e) {
        Key key;
        switch (FamilyOf(e.kind)) {
            case Family::kTouch:
                key.id = static_cast<uint32_t>(e.event);
                key.value = e.value;
                key.code = e.event;
                break;
            case Family::kPen: {
                std::string bytes(2 * sizeof(int32_t), '\0');
                memcpy(bytes.data(), &e.event, sizeof(int32_t));
                memcpy(bytes.data() + sizeof(int32_t), &e.value, sizeof(int32_t));
                key.id = Id(bytes + e.text);
                key.code = e.event;
                key.channel = !e.channelKnown ? 0 : e.kind == EventKind::kSubPen ? 2 : 1;
                break;
            }
            case Family::kGrip:
                key.id = Id(std::string(reinterpret_cast<const char*>(e.grip.data()),
                                        e.grip.size() * sizeof(int32_t)));
                break;
        }
        return key;
    }

  private:
    std::unordered_map<std::string, uint32_t> mIds;
};

using Difference = CompareDifference;

constexpr const char* kTypeNames[] = {"missing", "extra", "changed", "drift"};

std::vector<std::string> FieldList(unsigned fields) {
    static constexpr std::pair<Field, const char*> kNames[] = {
            {kValue, "value"}, {kText, "text"}, {kFrame, "frame"}};
    std::vector<std::string> list;
    for (const auto& [field, name] : kNames) {
        if ((fields & field) != 0) list.push_back(name);
    }
    return list;
}

struct MatchedPair {
    const ScenarioEvent* a;
    const ScenarioEvent* b;
};

struct Verdict {
    std::vector<Difference> differences;
    std::vector<MatchedPair> matched;
    bool touchValueZero = false;
    bool penChannelUnknown = false;
    int64_t offsetUs = 0;  // B's times less this are A's
};

using Events = std::vector<const ScenarioEvent*>;

// Aligns the events of one family (or one pen channel), each in its file's order.
class FamilyAligner {
  public:
    FamilyAligner(const Events& a, const Events& b, Contents* contents, Verdict* verdict)
        : mA(a), mB(b), mVerdict(verdict) {
        for (const ScenarioEvent* e : a) mKeysA.push_back(contents->KeyOf(*e));
        for (const ScenarioEvent* e : b) mKeysB.push_back(contents->KeyOf(*e));
    }

    // swaps: whether two pen events recorded together may stand in either order (both files
    // are recordings, which cannot tell the channels apart).
    void Run(bool swaps) {
        std::vector<size_t> all[2];
        for (size_t i = 0; i < mA.size(); ++i) all[0].push_back(i);
        for (size_t j = 0; j < mB.size(); ++j) all[1].push_back(j);
        const std::vector<AlignedPair> pairs = AlignShared(
                all[0], all[1], [](const Key& k) { return k.id; }, Matches);
        mTakenA.assign(mA.size(), false);
        mTakenB.assign(mB.size(), false);
        for (const AlignedPair& p : pairs) Match(p.a, p.b);
        if (swaps) MatchSwaps(pairs);
        // What lies between two matched pairs was passed over at the same place.
        size_t a0 = 0;
        size_t b0 = 0;
        for (size_t t = 0; t <= pairs.size(); ++t) {
            const size_t a1 = t < pairs.size() ? pairs[t].a : mA.size();
            const size_t b1 = t < pairs.size() ? pairs[t].b : mB.size();
            PassedOver(a0, a1, b0, b1);
            a0 = a1 + 1;
            b0 = b1 + 1;
        }
    }

  private:
    // A minimal alignment of the events a and b (indices into mA and mB) under equal, given as
    // positions in a and b. An event whose part (an id or a code, which equal needs to be the
    // same) the other side does not hold at all matches nothing and is left out first, as diff
    // leaves out lines that occur in one file only: files that share nothing cost O(N + M).
    template <typename Part, typename Equal>
    std::vector<AlignedPair> AlignShared(const std::vector<size_t>& a, const std::vector<size_t>& b,
                                         Part part, Equal equal) const {
        std::unordered_set<uint32_t> partsOf[2];
        for (size_t i : a) partsOf[0].insert(part(mKeysA[i]));
        for (size_t j : b) partsOf[1].insert(part(mKeysB[j]));
        std::vector<size_t> x;  // positions in a, then in b, of the events kept
        std::vector<size_t> y;
        for (size_t i = 0; i < a.size(); ++i) {
            if (partsOf[1].count(part(mKeysA[a[i]])) != 0) x.push_back(i);
        }
        for (size_t j = 0; j < b.size(); ++j) {
            if (partsOf[0].count(part(mKeysB[b[j]])) != 0) y.push_back(j);
        }
        std::vector<AlignedPair> pairs = AlignSequences(
                x.size(), y.size(),
                [&](size_t i, size_t j) { return equal(mKeysA[a[x[i]]], mKeysB[b[y[j]]]); });
        for (AlignedPair& p : pairs) p = {x[p.a], y[p.b]};
        return pairs;
    }

    void Match(size_t i, size_t j) {
        mTakenA[i] = true;
        mTakenB[j] = true;
        const Likeness like = Compare(*mA[i], *mB[j]);
        mVerdict->touchValueZero = mVerdict->touchValueZero || like.touchValueZero;
        mVerdict->penChannelUnknown = mVerdict->penChannelUnknown || like.penChannelUnknown;
        mVerdict->matched.push_back({mA[i], mB[j]});
    }

    bool Together(const Events& events, size_t i) const {
        return i + 1 < events.size() &&
               events[i + 1]->offsetUs - events[i]->offsetUs <= kSimultaneousUs;
    }

    // A pair matched with, beside it, an event of A before it and one of B after it (or the
    // other way round) that match each other and were recorded together with it: one delivery
    // of two events due together, which two workers gave in either order.
    void MatchSwaps(const std::vector<AlignedPair>& pairs) {
        for (const AlignedPair& p : pairs) {
            const size_t i = p.a;
            const size_t j = p.b;
            if (i > 0 && j + 1 < mB.size() && !mTakenA[i - 1] && !mTakenB[j + 1] &&
                Together(mA, i - 1) && Together(mB, j) && Matches(mKeysA[i - 1], mKeysB[j + 1])) {
                Match(i - 1, j + 1);
            } else if (j > 0 && i + 1 < mA.size() && !mTakenA[i + 1] && !mTakenB[j - 1] &&
                       Together(mA, i) && Together(mB, j - 1) &&
                       Matches(mKeysA[i + 1], mKeysB[j - 1])) {
                Match(i + 1, j - 1);
            }
        }
    }

    // The events of a[a0, a1) and b[b0, b1) that nothing matched: as many changed pairs as an
    // alignment of their codes gives, and the rest missing or extra.
    void PassedOver(size_t a0, size_t a1, size_t b0, size_t b1) {
        std::vector<size_t> a;
        std::vector<size_t> b;
        for (size_t i = a0; i < a1; ++i) {
            if (!mTakenA[i]) a.push_back(i);
        }
        for (size_t j = b0; j < b1; ++j) {
            if (!mTakenB[j]) b.push_back(j);
        }
        std::vector<AlignedPair> changed;
        if (!a.empty() && !b.empty()) {
            changed = AlignShared(
                    a, b, [](const Key& k) { return static_cast<uint32_t>(k.code); }, Changed);
        }
        size_t i = 0;
        size_t j = 0;
        for (size_t t = 0; t <= changed.size(); ++t) {
            const size_t i1 = t < changed.size() ? changed[t].a : a.size();
            const size_t j1 = t < changed.size() ? changed[t].b : b.size();
            for (; i < i1; ++i) Add(Difference::kMissing, mA[a[i]], nullptr);
            for (; j < j1; ++j) Add(Difference::kExtra, nullptr, mB[b[j]]);
            if (t == changed.size()) break;
            const ScenarioEvent* x = mA[a[i++]];
            const ScenarioEvent* y = mB[b[j++]];
            Add(Difference::kChanged, x, y, Compare(*x, *y).fields);
        }
    }

    void Add(Difference::Type type, const ScenarioEvent* a, const ScenarioEvent* b,
             unsigned fields = 0) {
        mVerdict->differences.push_back({type, a, b, FieldList(fields)});
    }

    const Events& mA;
    const Events& mB;
    Verdict* mVerdict;
    std::vector<Key> mKeysA;
    std::vector<Key> mKeysB;
    std::vector<bool> mTakenA;
    std::vector<bool> mTakenB;
};

// Each pen channel has a worker of its own, so a recording (where no pen event has a channel)
// may hold two events of the two channels, due close together, in either order. Against a file
// that knows the channels, each of the recording's pen events is taken as one of the channel
// that holds the same event next (the fewest events passed over on it; of two, the nearer in
// time), or, where neither does, of the channel whose next event is due nearest; and each
// channel is compared on its own, as the kinds are. Linear: each channel's events of one
// content are passed over once.
void SplitByChannel(const Events& known, const Events& unknown, Contents* contents,
                    Events knownOf[2], Events unknownOf[2]) {
    for (const ScenarioEvent* e : known)
        knownOf[e->kind == EventKind::kSubPen ? 1 : 0].push_back(e);
    // Where each content stands on each channel, and how far along it each channel is taken.
    struct Places {
        std::vector<size_t> at;
        size_t next = 0;
    };
    std::unordered_map<uint32_t, Places> places[2];
    for (int c = 0; c < 2; ++c) {
        for (size_t i = 0; i < knownOf[c].size(); ++i) {
            places[c][contents->KeyOf(*knownOf[c][i]).id].at.push_back(i);
        }
    }
    size_t next[2] = {0, 0};  // every event of the channel before it is taken or passed over
    for (const ScenarioEvent* u : unknown) {
        const uint32_t id = contents->KeyOf(*u).id;
        int channel = -1;
        size_t at = 0;
        int64_t bestSkipped = 0;
        int64_t bestDistance = 0;
        for (int c = 0; c < 2; ++c) {
            auto found = places[c].find(id);
            if (found == places[c].end()) continue;
            Places& p = found->second;
            while (p.next < p.at.size() && p.at[p.next] < next[c]) ++p.next;
            if (p.next == p.at.size()) continue;
            const size_t i = p.at[p.next];
            const int64_t skipped = static_cast<int64_t>(i - next[c]);
            const int64_t distance = std::llabs(knownOf[c][i]->offsetUs - u->offsetUs);
            if (channel < 0 || skipped < bestSkipped ||
                (skipped == bestSkipped && distance < bestDistance)) {
                channel = c;
                at = i;
                bestSkipped = skipped;
                bestDistance = distance;
            }
        }
        if (channel >= 0) {
            next[channel] = at + 1;
        } else {
            auto distance = [&](int c) {
                return next[c] < knownOf[c].size()
                               ? std::llabs(knownOf[c][next[c]]->offsetUs - u->offsetUs)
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

void ByChannel(const Events& events, Events of[2]) {
    for (const ScenarioEvent* e : events) of[e->kind == EventKind::kSubPen ? 1 : 0].push_back(e);
}

void AlignPens(const Events& a, const Events& b, Contents* contents, Verdict* verdict) {
    Events channels[2][2];  // [side][channel]
    if (!a.empty() && !b.empty() && AllKnown(a, true) && AllKnown(b, true)) {
        ByChannel(a, channels[0]);
        ByChannel(b, channels[1]);
    } else if (!a.empty() && !b.empty() &&
               ((AllKnown(a, true) && AllKnown(b, false)) ||
                (AllKnown(a, false) && AllKnown(b, true)))) {
        const int known = a.front()->channelKnown ? 0 : 1;
        SplitByChannel(known == 0 ? a : b, known == 0 ? b : a, contents, channels[known],
                       channels[1 - known]);
    } else {
        // Recordings both, or channels known in part: one sequence, where an unknown channel
        // matches either.
        FamilyAligner(a, b, contents, verdict).Run(true);
        return;
    }
    for (int c = 0; c < 2; ++c) {
        FamilyAligner(channels[0][c], channels[1][c], contents, verdict).Run(false);
    }
}

// The differences of a and b; the offset (--offset, --align-start) only counts with a tolerance.
Verdict Align(const sim::Scenario& a, const sim::Scenario& b, int64_t toleranceUs, bool alignStart,
              int64_t offsetUs) {
    Verdict verdict;
    for (Family family : {Family::kTouch, Family::kPen, Family::kGrip}) {
        Events of[2];
        for (int side = 0; side < 2; ++side) {
            for (const ScenarioEvent& e : (side == 0 ? a : b).events) {
                if (FamilyOf(e.kind) == family) of[side].push_back(&e);
            }
        }
        Contents contents;
        if (family == Family::kPen) {
            AlignPens(of[0], of[1], &contents, &verdict);
        } else {
            FamilyAligner(of[0], of[1], &contents, &verdict).Run(false);
        }
    }
    verdict.offsetUs = offsetUs;
    if (alignStart && !verdict.matched.empty()) {
        const MatchedPair first = *std::min_element(
                verdict.matched.begin(), verdict.matched.end(),
                [](const MatchedPair& x, const MatchedPair& y) {
                    return x.a->offsetUs != y.a->offsetUs ? x.a->offsetUs < y.a->offsetUs
                                                          : x.a->line < y.a->line;
                });
        verdict.offsetUs = first.b->offsetUs - first.a->offsetUs;
    }
    if (toleranceUs >= 0) {
        for (const MatchedPair& m : verdict.matched) {
            if (std::llabs(m.b->offsetUs - verdict.offsetUs - m.a->offsetUs) > toleranceUs) {
                verdict.differences.push_back({Difference::kDrift, m.a, m.b, {}});
            }
        }
    }
    // In the order of time, as the files read (B's times less the offset); then A's lines
    // before B's, each in its file's order.
    auto at = [&](const Difference& d) {
        return d.a != nullptr ? d.a->offsetUs : d.b->offsetUs - verdict.offsetUs;
    };
    auto line = [](const Difference& d) {
        return d.a != nullptr ? std::make_pair(0, d.a->line) : std::make_pair(1, d.b->line);
    };
    std::sort(verdict.differences.begin(), verdict.differences.end(),
              [&](const Difference& x, const Difference& y) {
                  const int64_t tx = at(x);
                  const int64_t ty = at(y);
                  return tx != ty ? tx < ty : line(x) < line(y);
              });
    return verdict;
}

std::string Micros(int64_t us) {
    char text[32];
    snprintf(text, sizeof(text), "%s%lld.%06lld", us < 0 ? "-" : "",
             static_cast<long long>(std::llabs(us) / 1000000),
             static_cast<long long>(std::llabs(us) % 1000000));
    return text;
}

std::string SignedMicros(int64_t us) {
    return (us > 0 ? "+" : "") + Micros(us);
}

// The event as its scenario line.
std::string EventText(const ScenarioEvent& e) {
    std::string line;
    std::string reason;
    if (!sim::FormatScenarioEvent(e, &line, &reason)) return Micros(e.offsetUs) + " ?";
    return line;
}

std::string FieldNames(const std::vector<std::string>& fields) {
    std::string names;
    for (const std::string& name : fields) names += (names.empty() ? "" : ", ") + name;
    return names;
}

std::string Where(const std::string& name, const ScenarioEvent& e) {
    return tptext::Printable(name) + " line " + std::to_string(e.line) + ": " + EventText(e);
}

int64_t DriftUs(const Difference& d, int64_t offsetUs) {
    return d.b->offsetUs - offsetUs - d.a->offsetUs;
}

std::string DifferenceLine(const CompareOptions& options, const Difference& d, int64_t offsetUs) {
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
    return "drift " + SignedMicros(DriftUs(d, offsetUs)) + " s: " + Where(a, *d.a) + "; " +
           Where(b, *d.b);
}

std::string DifferenceJson(const Difference& d, int64_t offsetUs) {
    JsonObject json;
    const ScenarioEvent& some = d.a != nullptr ? *d.a : *d.b;
    json.Str("type", "difference")
            .Str("difference", kTypeNames[d.type])
            .Str("kind", kFamilyNames[static_cast<int>(FamilyOf(some.kind))]);
    if (d.type == Difference::kChanged) json.Strs("fields", d.fields);
    if (d.type == Difference::kDrift) json.Raw("drift", Micros(DriftUs(d, offsetUs)));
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

// What the header line "# KEY: ..." of a recording says; false when it has none.
bool HeaderValue(const sim::Scenario& s, const std::string& key, std::string* value) {
    const std::string start = "# " + key + ":";
    for (const std::string& line : s.header) {
        if (line.rfind(start, 0) != 0) continue;
        *value = line.substr(start.size());
        const size_t first = value->find_first_not_of(" \t");
        *value = first == std::string::npos ? "" : value->substr(first);
        while (!value->empty() &&
               (value->back() == ' ' || value->back() == '\t' || value->back() == '\r')) {
            value->pop_back();
        }
        return true;
    }
    return false;
}

// Says once, on stderr, where both files' headers name a build or a chip and they differ: a
// capture of another firmware may well differ, but that is not a difference of its events.
std::vector<std::string> NoteHeaders(const CompareOptions& options, const sim::Scenario& a,
                                     const sim::Scenario& b) {
    std::vector<std::string> keys;
    std::string said;
    for (const char* key : kHeaderKeys) {
        std::string x;
        std::string y;
        if (!HeaderValue(a, key, &x) || !HeaderValue(b, key, &y) || x == y) continue;
        keys.push_back(key);
        said += std::string(said.empty() ? "" : "; ") + key + " " + Quoted(x) + " and " + Quoted(y);
    }
    if (!keys.empty()) {
        fprintf(stderr,
                "tpctl: note: %s and %s were recorded on another %s (not a difference of "
                "events): %s\n",
                tptext::Printable(options.names[0]).c_str(),
                tptext::Printable(options.names[1]).c_str(),
                keys.size() == 2     ? "build and chip"
                : keys[0] == "Build" ? "build"
                                     : "chip",
                said.c_str());
    }
    return keys;
}

// A decimal of seconds with a sign or none, in millionths.
bool ParseSignedMicros(const std::string& text, int64_t* micros) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t skip = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (!tptext::ParseMicros(std::string_view(text).substr(skip), micros)) return false;
    if (negative) *micros = -*micros;
    return true;
}

// The value of the option at args[*i] ("--name value" or "--name=value"); false with *error
// when there is none.
bool OptionValue(const std::vector<std::string>& args, size_t* i, const std::string& name,
                 const char* what, std::string* value, std::string* error) {
    const std::string& arg = args[*i];
    if (arg != name) {
        *value = arg.substr(name.size() + 1);
        return true;
    }
    if (*i + 1 < args.size()) {
        *value = args[++*i];
        return true;
    }
    *error = name + " needs " + what;
    return false;
}

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

std::string CheckCompare(Invocation& inv) {
    CompareOptions& options = inv.compare;
    std::vector<std::string> files;
    bool tolerance = false;
    bool shown = false;
    std::string error;
    for (size_t i = 0; i < inv.args.size(); ++i) {
        const std::string arg = inv.args[i];
        std::string text;
        if (IsOption(arg, "--time-tolerance")) {
            if (tolerance) return "--time-tolerance is given twice";
            tolerance = true;
            if (!OptionValue(inv.args, &i, "--time-tolerance", "seconds", &text, &error))
                return error;
            error = ParseTimeTolerance(text, &options.settings.toleranceUs);
            if (!error.empty()) return error;
        } else if (IsOption(arg, "--offset")) {
            if (options.settings.offsetGiven || options.settings.alignStart) {
                return "give one offset: --offset or --align-start, once";
            }
            if (!OptionValue(inv.args, &i, "--offset", "seconds", &text, &error)) return error;
            if (!ParseSignedMicros(text, &options.settings.offsetUs) ||
                std::llabs(options.settings.offsetUs) > sim::kScenarioOffsetMaxUs) {
                return "--offset must be a number of seconds from -" + kWeek + " to " + kWeek +
                       " (a week, the latest time of a scenario), with at most 6 decimals, not '" +
                       tptext::Printable(text) + "'";
            }
            options.settings.offsetGiven = true;
        } else if (arg == "--align-start") {
            if (options.settings.offsetGiven || options.settings.alignStart) {
                return "give one offset: --offset or --align-start, once";
            }
            options.settings.alignStart = true;
        } else if (IsOption(arg, "--max") || arg == "--all") {
            if (shown) return "give --max or --all once";
            shown = true;
            if (arg == "--all") {
                options.shownMax = SIZE_MAX;
                continue;
            }
            if (!OptionValue(inv.args, &i, "--max", "a number", &text, &error)) return error;
            int32_t max = 0;
            if (!ParseInt(text, &max) || max < 0 ||
                text.find_first_not_of("0123456789") != std::string::npos) {
                return "--max must be a number of differences, 0 or more, not '" +
                       tptext::Printable(text) + "'";
            }
            options.shownMax = static_cast<size_t>(max);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + tptext::Printable(arg) + "'" +
                   DidYouMean(arg.substr(0, arg.find('=')),
                              {"--time-tolerance", "--offset", "--align-start", "--max", "--all"});
        } else if (files.size() == 2) {
            return "unexpected argument '" + tptext::Printable(arg) + "' (usage: compare " +
                   inv.command->usage + ")";
        } else {
            files.push_back(arg);
        }
    }
    if ((options.settings.offsetGiven || options.settings.alignStart) && !tolerance) {
        return std::string(options.settings.alignStart ? "--align-start" : "--offset") +
               " needs --time-tolerance: times are compared only with it";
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
        error = Load(files[side], &options.names[side], &options.scenarios[side]);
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
    const CompareSettings& settings = options.settings;
    const CompareResult result =
            CompareScenarios(a, b, options.names[0], options.names[1], settings);
    const std::vector<Difference>& differences = result.differences;

    const std::vector<std::string> headers = NoteHeaders(options, a, b);
    if (result.penChannelUnknown) {
        fprintf(stderr,
                "tpctl: note: pen events of no known channel (\"pen unknown\", as a recording "
                "has them: onPenFrepEvent carries none) match either channel\n");
    }
    if (result.touchValueZero) {
        fprintf(stderr,
                "tpctl: note: a touch value of 0 matches any value: the service delivers every "
                "touch event with value 0, and a touch line without a value has 0\n");
    }

    // A script needs every difference; a person the first few.
    const size_t shown =
            ctx.out.json() ? differences.size() : std::min(differences.size(), options.shownMax);
    for (size_t i = 0; i < shown; ++i) {
        const std::string line = ctx.out.json()
                                         ? DifferenceJson(differences[i], result.offsetUs)
                                         : DifferenceLine(options, differences[i], result.offsetUs);
        if (!ctx.out.Line(line)) return false;
    }

    const bool same = differences.empty();
    if (ctx.out.json()) {
        const size_t counts[4] = {result.counts.missing, result.counts.extra, result.counts.changed,
                                  result.counts.drift};
        JsonObject json;
        json.Str("type", "compare")
                .Bool("ok", same)
                .Str("a", options.names[0])
                .Str("b", options.names[1])
                .Int("a_events", static_cast<int64_t>(a.events.size()))
                .Int("b_events", static_cast<int64_t>(b.events.size()));
        if (settings.toleranceUs >= 0) json.Raw("time_tolerance", Micros(settings.toleranceUs));
        if (settings.offsetGiven || settings.alignStart) {
            json.Raw("offset", Micros(result.offsetUs))
                    .Str("offset_from", settings.alignStart ? "align-start" : "offset");
        }
        if (!headers.empty()) json.Strs("headers_differ", headers);
        json.Int("differences", static_cast<int64_t>(differences.size()));
        for (int type = 0; type < 4; ++type) {
            json.Int(kTypeNames[type], static_cast<int64_t>(counts[type]));
        }
        ctx.out.Line(json.Int("shown", static_cast<int64_t>(shown)).Text());
        return same;
    }
    std::string line = result.verdict;
    if (!same && shown < differences.size()) {
        line += "; the first " + std::to_string(shown) + " above (--max N or --all for more)";
    }
    ctx.out.Line(line);
    return same;
}

}  // namespace

const char* CompareTypeName(CompareDifference::Type type) {
    return kTypeNames[type];
}

CompareResult CompareScenarios(const sim::Scenario& a, const sim::Scenario& b,
                               const std::string& nameA, const std::string& nameB,
                               const CompareSettings& settings) {
    Verdict verdict = Align(a, b, settings.toleranceUs, settings.alignStart, settings.offsetUs);
    CompareResult result;
    result.differences = std::move(verdict.differences);
    result.offsetUs = verdict.offsetUs;
    result.touchValueZero = verdict.touchValueZero;
    result.penChannelUnknown = verdict.penChannelUnknown;
    size_t* counts[4] = {&result.counts.missing, &result.counts.extra, &result.counts.changed,
                         &result.counts.drift};
    for (const Difference& d : result.differences) ++*counts[d.type];

    std::string line = "compare: " + tptext::Printable(nameA) + " and " + tptext::Printable(nameB);
    if (result.differences.empty()) {
        line += " match: " + Counted(a.events.size(), "event") + " (" + KindCounts(a) + ")";
        if (settings.toleranceUs >= 0)
            line += ", times within " + Micros(settings.toleranceUs) + " s";
    } else {
        line += " differ: " + Counted(result.differences.size(), "difference") + " (";
        for (int type = 0; type < 4; ++type) {
            line += std::string(type == 0 ? "" : ", ") + std::to_string(*counts[type]) + " " +
                    kTypeNames[type];
        }
        line += ") in " + std::to_string(a.events.size()) + " and " +
                Counted(b.events.size(), "event");
    }
    if (settings.offsetGiven || settings.alignStart) {
        line += ", offset " + SignedMicros(result.offsetUs) + " s from A to B" +
                (settings.alignStart ? " (the first matched events aligned)" : "");
    }
    result.verdict = std::move(line);
    return result;
}

CompareCounts CountDifferences(const sim::Scenario& a, const sim::Scenario& b,
                               int64_t toleranceUs) {
    CompareSettings settings;
    settings.toleranceUs = toleranceUs;
    return CompareScenarios(a, b, "A", "B", settings).counts;
}

std::string ParseTimeTolerance(const std::string& text, int64_t* micros) {
    if (!tptext::ParseMicros(text, micros) || *micros > sim::kScenarioOffsetMaxUs) {
        return "--time-tolerance must be a number of seconds from 0 to " + kWeek +
               " (a week, the latest time of a scenario), with at most 6 decimals, not '" +
               tptext::Printable(text) + "'";
    }
    return "";
}

const Command kCompareCommand = {"compare",
                                 kCompareUsage,
                                 "compare two recordings or scenarios, event by event",
                                 kCompareDetails,
                                 "",
                                 CheckCompare,
                                 RunCompare,
                                 false};

}  // namespace tpctl
