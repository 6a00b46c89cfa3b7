// tpctl: calls the touchscreen service as a client would, in this process over the simulated
// device on the host, or through the service manager on a device.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Tpctl.h"
#include "tptext/Text.h"

namespace {

using namespace tpctl;

constexpr int kExitFailed = 1;  // a result the client received reports a failure
constexpr int kExitUsage = 2;   // bad input: nothing was run

constexpr const char* kVersion = "1.1";

// A descriptor 0, 1 or 2 that is closed would be the next one that open or pipe returns, and
// tpctl's own files would become its standard input or output. /dev/null takes their place,
// opened so that the output still fails to be written, as it would have.
void TakeStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // stdout read-only: writes fail with EBADF, as to a closed descriptor. stderr is only
        // written, and nobody would read it.
        int opened = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void PrintUsage(FILE* to) {
    const bool simulated = ServiceBackend().sim != nullptr;
    fprintf(to, "usage: tpctl [--json]%s SUBCOMMAND [ARGS] [-- SUBCOMMAND [ARGS] ...]\n\n",
            ServiceBackend().serviceLog ? " [--log]" : "");
    if (simulated) {
        fprintf(to,
                "Creates the touchscreen service over the simulated device and calls it as a\n"
                "client. Subcommands separated by -- (or ,) run in order on the same service, so\n"
                "state carries from one to the next.\n");
    } else {
        fprintf(to,
                "Calls the device's touchscreen service (vendor.zelvo.hardware.tp.ITouchscreen/\n"
                "default) as a client. Subcommands separated by -- (or ,) run in order; the\n"
                "state they set stays in the service after tpctl ends. demo and listen's\n"
                "--scenario, --speed and --until-done need the simulated device: they are for\n"
                "the host build of tpctl.\n");
    }
    fprintf(to,
            "\n"
            "A ',' at the end of a word ends its subcommand too (glove on, roi on), except\n"
            "after a TEXT, which keeps it.\n"
            "\n"
            "options:\n"
            "  --json       one JSON object a line\n");
    if (ServiceBackend().serviceLog)
        fprintf(to, "  --log        the service's log lines on stderr\n");
    fprintf(to,
            "  --help, -h   this text; tpctl help SUBCOMMAND tells more about one\n"
            "  --version    the version of tpctl and of the interface it calls\n"
            "\n"
            "Arguments: on|off also takes 1|0 and true|false, in any case; integers are\n"
            "decimal or 0x hex, with one sign at most; seconds are decimals such as 0.5 or .5.\n"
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
            "A failure is printed as one (\"glove on: failed\", \"aft-state 4: failed (-22)\"), "
            "with\n"
            "%s; --json keeps the raw result beside \"ok\".\n"
            "\n"
            "exit status: 0 when every result reports success, 1 when one reports a failure\n"
            "or the output cannot be written, 2 for bad input (then nothing runs).\n",
            simulated ? "the simulated device's reason after it"
                      : "the reason after it, where tpctl knows one");
}

// What a subcommand does differently where there is no simulated device; null when nothing.
const char* DeviceNote(const Command& command) {
    if (strcmp(command.name, "listen") == 0) {
        return "On a device there is no scenario: listen prints what the touchscreen reports\n"
               "until Ctrl-C, SIGTERM, SIGHUP, --duration or the death of the service (a\n"
               "failure), and its summary expects nothing. --scenario, --speed and --until-done\n"
               "are for the host build of tpctl.";
    }
    if (strcmp(command.name, "demo") == 0) {
        return "It needs the simulated device: run it with the host build of tpctl.";
    }
    return nullptr;
}

void PrintCommandHelp(const Command& command) {
    printf("usage: tpctl %s%s%s\n\n%s\n", command.name, *command.usage != '\0' ? " " : "",
           command.usage, command.summary);
    if (*command.details != '\0') printf("\n%s\n", command.details);
    const char* note = ServiceBackend().sim == nullptr ? DeviceNote(command) : nullptr;
    if (note != nullptr) printf("\n%s\n", note);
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

// Whether the argument at index of command is a text, which keeps a ',' at its end.
bool IsTextArgument(const Command& command, size_t index) {
    const char* pattern = command.pattern;
    return index < strlen(pattern) && (pattern[index] | 0x20) == 't';
}

// The exit status once output is done: a failure to write it counts as a failure.
int Finish(int status) {
    if (!FinishOutput() && status == 0) return kExitFailed;
    return status;
}

}  // namespace

namespace tpctl {

int Main(int argc, char** argv) {
    // Before anything opens a file.
    TakeStandardDescriptors();

    const Backend& backend = ServiceBackend();
    bool json = false;
    bool log = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (strcmp(argv[i], "--log") == 0) {
            if (!backend.serviceLog) {
                return UsageError(
                        "--log: the service runs in a process of its own here; its log is in "
                        "logcat (logcat -s TS_AIDL_Service)",
                        nullptr);
            }
            log = true;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return Finish(0);
        } else if (strcmp(argv[i], "--version") == 0) {
            printf("tpctl %s (vendor.zelvo.hardware.tp.ITouchscreen version %d)\n", kVersion,
                   ITouchscreen::version);
            return Finish(0);
        } else if (argv[i][0] == '-' && !IsSeparator(argv[i])) {
            return UsageError("unknown option '" + tptext::Printable(argv[i]) + "'", nullptr);
        } else {
            break;
        }
    }
    if (i >= argc) return UsageError("no subcommand given", nullptr);

    if (strcmp(argv[i], "help") == 0) {
        if (i + 1 >= argc) {
            PrintUsage(stdout);
            return Finish(0);
        }
        if (i + 2 < argc) return UsageError("help takes one subcommand", nullptr);
        if (strcmp(argv[i + 1], "help") == 0) {
            printf("usage: tpctl help [SUBCOMMAND]\n\nthe list of subcommands, or more about "
                   "one\n");
            return Finish(0);
        }
        const Command* command = FindCommand(argv[i + 1]);
        if (command == nullptr) {
            return UsageError("no subcommand '" + tptext::Printable(argv[i + 1]) + "'", nullptr);
        }
        PrintCommandHelp(*command);
        return Finish(0);
    }

    // Every subcommand of the chain is checked before anything runs.
    std::vector<Invocation> chain;
    while (i < argc) {
        if (IsSeparator(argv[i])) {
            ++i;
            continue;
        }
        Invocation inv;
        inv.sim = backend.sim;
        std::string name = argv[i];
        // "roi, glove on": a subcommand without arguments, ended by its comma.
        bool ended = name.size() > 1 && name.back() == ',';
        if (ended) name.pop_back();
        inv.command = FindCommand(name);
        if (inv.command == nullptr) {
            return UsageError("unknown subcommand '" + tptext::Printable(name) + "'", nullptr);
        }
        for (++i; !ended && i < argc && !IsSeparator(argv[i]); ++i) {
            if (strcmp(argv[i], "--help") == 0) {
                PrintCommandHelp(*inv.command);
                return Finish(0);
            }
            std::string arg = argv[i];
            if (arg.size() > 1 && arg.back() == ',' &&
                !IsTextArgument(*inv.command, inv.args.size())) {
                arg.pop_back();
                ended = true;
            }
            inv.args.push_back(arg);
        }
        std::string error =
                inv.command->check != nullptr ? inv.command->check(inv) : CheckPattern(inv);
        if (!error.empty()) {
            return UsageError(std::string(inv.command->name) + ": " + error, inv.command->name);
        }
        chain.push_back(std::move(inv));
    }
    if (chain.empty()) return UsageError("no subcommand given", nullptr);

    std::shared_ptr<ITouchscreen> service = backend.connect(log);
    if (service == nullptr) return Finish(kExitFailed);

    Output out(json);
    bool ok = true;
    {
        Context ctx{out, std::move(service), backend.sim, nullptr, "", ""};
        for (const Invocation& inv : chain) {
            if (ctx.sim != nullptr) ctx.sim->clearRefusal();
            ok = inv.command->run(ctx, inv) && ok;
            // Nobody reads what the rest would print.
            if (WriteFailed()) break;
        }
        // No delivery may reach the sink, and through it out, once they are gone.
        ReleaseCallbacks(ctx);
        ctx.service.reset();
    }
    return Finish(ok ? 0 : kExitFailed);
}

}  // namespace tpctl
