// touchscreen_module_check over modules with one fault each: each is flagged by exactly the
// clause that fault breaks (by that clause of each wait, for a fault of every wait), and a module
// that keeps its contract by none.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <ostream>
#include <set>
#include <string>

#include "tptext/Text.h"

#ifndef TP_MODULE_CHECK
#error "TP_MODULE_CHECK must name the checker, TP_BROKEN_MODULE_DIR its fixtures"
#endif

namespace {

struct CheckRun {
    int status = -1;
    std::string out;
    std::set<std::string> failed;
    bool outcome = false;  // the last line is the outcome object
    bool outcomeOk = false;
};

CheckRun Check(const std::string& args) {
    CheckRun run;
    const std::string command =
            std::string(TP_MODULE_CHECK) + " --json --irreversible " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char line[4096];
    std::string last;
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        const std::string text = line;
        run.out += text;
        last = text;
        if (text.find("\"type\":\"clause\"") != std::string::npos &&
            text.find("\"ok\":false") != std::string::npos) {
            const size_t start = text.find("\"clause\":\"") + 10;
            run.failed.insert(text.substr(start, text.find('"', start) - start));
        }
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.outcome = last.rfind("{\"type\":\"outcome\"", 0) == 0;
    run.outcomeOk = last.find("\"ok\":true") != std::string::npos;
    return run;
}

struct Fixture {
    const char* module;                  // file in TP_BROKEN_MODULE_DIR
    std::set<std::string> clauses = {};  // the clauses that fail: one, but for a fault of each wait
};

void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.module;
}

class ModuleCheckTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(ModuleCheckTest, FlagsExactlyTheBrokenClause) {
    const Fixture& f = GetParam();
    const CheckRun run = Check(std::string(TP_BROKEN_MODULE_DIR) + "/" + f.module);
    SCOPED_TRACE(run.out);
    const std::set<std::string>& expected = f.clauses;
    EXPECT_EQ(run.failed, expected);
    EXPECT_EQ(run.status, expected.empty() ? 0 : 1);
    EXPECT_TRUE(run.outcome);
    EXPECT_EQ(run.outcomeOk, expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
        Fixtures, ModuleCheckTest,
        ::testing::Values(Fixture{"keeps_contract.so"}, Fixture{"module_id.so", {"module"}},
                          Fixture{"open.so", {"open"}}, Fixture{"version.so", {"device"}},
                          Fixture{"entry.so", {"entries"}}, Fixture{"text.so", {"texts"}},
                          Fixture{"bounds.so", {"bounds"}}, Fixture{"grip_now.so", {"grip-now"}},
                          Fixture{"stop.so", {"stop-event"}}, Fixture{"made_up.so", {"stop-event"}},
                          Fixture{"outputs.so", {"outputs-pen-main"}},
                          Fixture{"spin.so", {"spin-event"}}, Fixture{"threads.so", {"threads"}},
                          // Each wait fails at once: the worker of each would end there.
                          Fixture{"wait_fails.so",
                                  {"spin-event", "spin-pen-main", "spin-pen-sub", "spin-grip"}},
                          // open() closes the checker's report pipe and never returns: the
                          // checker ends its process at the clause's bound.
                          Fixture{"closes_and_hangs.so", {"open"}}),
        [](const ::testing::TestParamInfo<Fixture>& info) {
            std::string name = info.param.module;
            name = name.substr(0, name.find('.'));
            for (char& c : name) c = c == '_' ? 'X' : c;
            return name;
        });

TEST(ModuleCheck, PassesTheSimulatedModule) {
    const CheckRun run = Check(TP_SIM_MODULE);
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(run.failed.empty());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.outcomeOk);
}

// Bad usage and a file that is no module: status 2 and one line (with --json, an error object).
TEST(ModuleCheck, RefusesBadUsageAndAFileThatIsNoModule) {
    for (const std::string& args :
         {std::string("--bogus"), std::string("a.so b.so"), std::string(TP_MODULE_CHECK),
          std::string("/nonexistent/touchscreen.x.so")}) {
        SCOPED_TRACE(args);
        const CheckRun run = Check(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out.rfind("{\"type\":\"error\",\"ok\":false,\"exit\":2,", 0), 0u) << run.out;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    }
}

// A path or a message may hold any bytes: in JSON, valid UTF-8 stays as it is and each other
// byte becomes U+FFFD.
TEST(ModuleCheck, JsonKeepsUtf8AndReplacesInvalidBytes) {
    const CheckRun run = Check("/nonexistent/caf\xc3\xa9\xff.so");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("\"message\":\"cannot read /nonexistent/caf\xc3\xa9\xef\xbf\xbd.so: "),
              std::string::npos)
            << run.out;
}

TEST(JsonString, EscapesWhatJsonAsksAndKeepsCharacters) {
    const struct {
        std::string text;
        std::string json;
    } kCases[] = {
            {"", "\"\""},
            {"a \"q\" \\ b", "\"a \\\"q\\\" \\\\ b\""},
            {"\n\r\t", "\"\\n\\r\\t\""},
            {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
            // é, a 3-byte and a 4-byte character, as they are.
            {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
            // A lone continuation, an overlong form, a surrogate, a cut sequence: U+FFFD a byte.
            {"\x80", "\"\xef\xbf\xbd\""},
            {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
            {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
            {"a\xc3", "\"a\xef\xbf\xbd\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(tptext::JsonString(c.text), c.json);
    }
}

}  // namespace
