// tpctl: drives the touchscreen service in-process over the simulated device, as a client would.
#include <android/log.h>

#include <pthread.h>
#include <signal.h>
#include <cstdio>

#include <cstring>

#include "Tpctl.h"
#include "sim/SimDevice.h"

namespace {

using namespace tpctl;

constexpr int kExitFailed = 1;  // a result the client received reports a failure
constexpr int kExitUsage = 2;   // bad input: nothing was run

void DropLog(const struct __android_logger_data*, const char*) {}

void PrintUsage(FILE* to) {
    fprintf(to,
            "usage: tpctl [--json] [--log] SUBCOMMAND [ARGS] [-- SUBCOMMAND [ARGS] ...]\n"
            "\n"
            "Creates the touchscreen service over the simulated device and calls it as a\n"
            "client. Subcommands separated by -- (or ,) run in order on the same service, so\n"
            "state carries from one to the next.\n"
            "\n"
            "options:\n"
            "  --json   one JSON object a line\n"
            "  --log    the service's log lines on stderr\n"
            "  --help   this text; tpctl help SUBCOMMAND tells more about one\n"
            "\n"
            "subcommands:\n");
    for (const Command& command : Commands()) {
        std::string head =
                std::string(command.name) + (*command.usage != '\0' ? " " : "") + command.usage;
        if (head.size() > 34) {
            fprintf(to, "  %s\n  %-34s %s\n", head.c_str(), "", command.summary);
        } else {
            fprintf(to, "  %-34s %s\n", head.c_str(), command.summary);
        }
    }
    fprintf(to, "  %-34s %s\n", "help [SUBCOMMAND]", "this text, or more about one subcommand");
    fprintf(to,
            "\n"
            "exit status: 0 when every result reports success, 1 when one reports a failure,\n"
            "2 for bad input (then nothing runs).\n");
}

void PrintCommandHelp(const Command& command) {
    printf("usage: tpctl %s%s%s\n\n%s\n", command.name, *command.usage != '\0' ? " " : "",
           command.usage, command.summary);
    if (*command.details != '\0') printf("\n%s\n", command.details);
}

int UsageError(const std::string& message, const char* subcommand) {
    fprintf(stderr, "tpctl: %s\n", message.c_str());
    if (subcommand != nullptr) {
        fprintf(stderr, "Try 'tpctl help %s'.\n", subcommand);
    } else {
        fprintf(stderr, "Try 'tpctl --help'.\n");
    }
    return kExitUsage;
}

bool IsSeparator(const char* arg) {
    return strcmp(arg, "--") == 0 || strcmp(arg, ",") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Workers inherit this thread's signal mask. With signal 10 blocked outside the simulated
    // device's wait, which lets it through, a stop signal that comes before a worker's first wait
    // stays pending instead of being lost.
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignal, nullptr);

    bool json = false;
    bool log = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (strcmp(argv[i], "--log") == 0) {
            log = true;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        } else if (argv[i][0] == '-' && !IsSeparator(argv[i])) {
            return UsageError(std::string("unknown option '") + argv[i] + "'", nullptr);
        } else {
            break;
        }
    }
    if (i >= argc) return UsageError("no subcommand given", nullptr);

    if (strcmp(argv[i], "help") == 0) {
        if (i + 1 >= argc) {
            PrintUsage(stdout);
            return 0;
        }
        if (i + 2 < argc) return UsageError("help takes one subcommand", nullptr);
        if (strcmp(argv[i + 1], "help") == 0) {
            printf("usage: tpctl help [SUBCOMMAND]\n\nthe list of subcommands, or more about "
                   "one\n");
            return 0;
        }
        const Command* command = FindCommand(argv[i + 1]);
        if (command == nullptr) {
            return UsageError(std::string("no subcommand '") + argv[i + 1] + "'", nullptr);
        }
        PrintCommandHelp(*command);
        return 0;
    }

    // Every subcommand of the chain is checked before anything runs.
    std::vector<Invocation> chain;
    while (i < argc) {
        if (IsSeparator(argv[i])) {
            ++i;
            continue;
        }
        Invocation inv;
        inv.command = FindCommand(argv[i]);
        if (inv.command == nullptr) {
            return UsageError(std::string("unknown subcommand '") + argv[i] + "'", nullptr);
        }
        for (++i; i < argc && !IsSeparator(argv[i]); ++i) {
            if (strcmp(argv[i], "--help") == 0) {
                PrintCommandHelp(*inv.command);
                return 0;
            }
            inv.args.push_back(argv[i]);
        }
        std::string error =
                inv.command->check != nullptr ? inv.command->check(inv) : CheckPattern(inv);
        if (!error.empty()) {
            return UsageError(std::string(inv.command->name) + ": " + error, inv.command->name);
        }
        chain.push_back(std::move(inv));
    }
    if (chain.empty()) return UsageError("no subcommand given", nullptr);

    __android_log_set_logger(log ? __android_log_stderr_logger : DropLog);
    if (log) __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);

    Output out(json);
    bool ok = true;
    {
        Context ctx{out, ndk::SharedRefBase::make<ZvTouchscreen>(sim::DeviceTable()), nullptr};
        for (const Invocation& inv : chain) ok = inv.command->run(ctx, inv) && ok;
        // The service stops its workers and drops its callbacks before the sink goes.
        ctx.service.reset();
    }
    return ok ? 0 : kExitFailed;
}
