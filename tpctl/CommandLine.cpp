// tpctl: calls the touchscreen service as a client would, in this process over the simulated
// device on the host, or through the service manager on a device.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Registration.h"
#include "Suggest.h"
#include "tptext/Text.h"

namespace {

using namespace tpctl;

constexpr int kExitFailed = 1;  // a result the client received reports a failure
constexpr int kExitUsage = 2;   // bad input: nothing was run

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

void PrintUsage(const Backend& backend, FILE* to) {
    const bool simulated = backend.sim != nullptr;
    fprintf(to,
            "usage: tpctl [--json]%s [--wait S] SUBCOMMAND [ARGS] [-- SUBCOMMAND [ARGS] ...]\n\n",
            backend.serviceLog ? " [--log]" : "");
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
            "options, each once, anywhere on the line but in the place of a TEXT, which takes\n"
            "any word but --help and -h:\n"
            "  --json       one JSON object a line\n");
    if (backend.serviceLog) fprintf(to, "  --log        the service's log lines on stderr\n");
    fprintf(to, "  --wait S     %s\n",
            simulated ? "no effect here: the service is in this process"
                      : "wait at most S seconds (0 to 3600, default 10) for a declared service\n"
                        "               that is not running yet");
    fprintf(to,
            "  --help, -h   this text; tpctl help SUBCOMMAND (or SUBCOMMAND -h) tells more\n"
            "               about one\n"
            "  --version    the version of tpctl and of the interface it calls\n"
            "\n"
            "Arguments: on|off also takes 1|0 and true|false, in any case; integers are\n"
            "decimal or 0x hex, with one sign at most, from -2147483648 to 2147483647;\n"
            "seconds are decimals such as 0.5 or .5.\n"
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
            "Ctrl-C during a listen or the demo ends the run: the rest of the chain does not\n"
            "run.\n"
            "\n"
            "exit status: 0 when every result reports success, 1 when one reports a failure\n"
            "(compare: when the files differ), the output cannot be written or Ctrl-C left\n"
            "steps of the chain unrun, 2 for bad input (then nothing runs).\n",
            simulated ? "the simulated device's reason after it"
                      : "the reason after it, where tpctl knows one");
}

// Prints the usage to stdout in one write, so that a failure is reported with its own errno:
// a text past stdout's buffer would fail inside a fprintf, which leaves only ferror behind.
void PrintUsage(const Backend& backend) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* to = open_memstream(&buffer, &size);
    if (to == nullptr) {
        // No memory for the text: straight to stdout, then, at the cost of a vaguer errno.
        PrintUsage(backend, stdout);
        return;
    }
    PrintUsage(backend, to);
    fclose(to);
    errno = 0;
    if (fwrite(buffer, 1, size, stdout) != size || fflush(stdout) != 0) {
        ReportWriteError(errno != 0 ? errno : EIO);
    }
    free(buffer);
}

void PrintCommandHelp(const Backend& backend, const Command& command) {
    printf("usage: tpctl %s%s%s\n\n%s\n", command.name, *command.usage != '\0' ? " " : "",
           command.usage, command.summary);
    if (*command.details != '\0') printf("\n%s\n", command.details);
    const char* note = backend.sim == nullptr ? command.deviceNote : nullptr;
    if (note != nullptr) printf("\n%s\n", note);
}

// Whether bad input is also reported as a JSON outcome on stdout, so that a script that reads
// stdout learns why nothing ran: set when the line holds --json anywhere, before it is parsed,
// since the bad word may come first.
bool gJsonUsageErrors = false;

int UsageError(const std::string& message, const char* subcommand) {
    if (gJsonUsageErrors) {
        printf("%s\n", JsonObject()
                               .Str("type", "error")
                               .Bool("ok", false)
                               .Int("exit", kExitUsage)
                               .Str("message", message)
                               .Text()
                               .c_str());
        fflush(stdout);
    }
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

// Every subcommand's name, for a suggestion.
std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const Command& command : Commands()) names.push_back(command.name);
    names.push_back("help");
    return names;
}

bool IsHelp(const char* arg) {
    return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

// Whether the line asks for --json as an option: anywhere but in the place of a TEXT, which
// takes the word as it is. Read before the line is parsed, so that bad input, whichever word
// comes first, is a JSON outcome too; it follows the words as Main takes them.
bool JsonAsked(int argc, char** argv) {
    const Command* command = nullptr;  // the subcommand whose arguments come
    size_t args = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (IsSeparator(argv[i])) {
            command = nullptr;
            continue;
        }
        const bool text = command != nullptr && IsTextArgument(*command, args);
        if (!text) {
            if (arg == "--json") return true;
            if (arg == "--wait") ++i;  // and its value
            if (arg == "--wait" || arg.rfind("--wait=", 0) == 0 || arg == "--log") continue;
        }
        if (command == nullptr) {
            // A subcommand, which a ',' at its end ends at once.
            std::string name = arg;
            const bool ended = name.size() > 1 && name.back() == ',';
            if (ended) name.pop_back();
            command = ended ? nullptr : FindCommand(name);
            args = 0;
            continue;
        }
        ++args;
        if (!text && arg.size() > 1 && arg.back() == ',') command = nullptr;
    }
    return false;
}

// The exit status once output is done: a failure to write it counts as a failure.
int Finish(int status) {
    if (!FinishOutput() && status == 0) return kExitFailed;
    return status;
}

// The options of tpctl itself, which may come anywhere on the line but in the place of a TEXT.
struct Globals {
    bool json = false;
    bool log = false;
    double waitS = 10;               // for a service that is declared but not running
    std::vector<std::string> given;  // the options taken so far, each allowed once
};

// Refuses an option of tpctl's own that the line gives a second time, as listen refuses its own.
bool TakeOnce(Globals* globals, const std::string& name, int* status) {
    if (std::find(globals->given.begin(), globals->given.end(), name) != globals->given.end()) {
        *status = UsageError(name + " is given twice", nullptr);
        return false;
    }
    globals->given.push_back(name);
    return true;
}

constexpr double kWaitMaxS = 3600;

// Takes argv[i] if it is a global option: returns how many words it took (1, or 2 with a value),
// 0 when it is not one, or -1 when the run ends here with *status (--version, or bad input).
int TakeGlobal(const Backend& backend, int argc, char** argv, int i, Globals* globals,
               int* status) {
    const std::string arg = argv[i];
    if (arg == "--json") {
        if (!TakeOnce(globals, arg, status)) return -1;
        globals->json = true;
        return 1;
    }
    if (arg == "--log") {
        if (!backend.serviceLog) {
            *status = UsageError(std::string("--log: the service runs in a process of its own "
                                             "here; its log is in logcat (logcat -s ") +
                                         kServiceLogTag + ")",
                                 nullptr);
            return -1;
        }
        if (!TakeOnce(globals, arg, status)) return -1;
        globals->log = true;
        return 1;
    }
    if (arg == "--version") {
        if (gJsonUsageErrors) {
            printf("%s\n", JsonObject()
                                   .Str("type", "version")
                                   .Bool("ok", true)
                                   .Str("tpctl", kVersion)
                                   .Str("interface", "vendor.zelvo.hardware.tp.ITouchscreen")
                                   .Int("interface_version", ITouchscreen::version)
                                   .Text()
                                   .c_str());
        } else {
            printf("tpctl %s (vendor.zelvo.hardware.tp.ITouchscreen version %d)\n", kVersion,
                   ITouchscreen::version);
        }
        *status = Finish(0);
        return -1;
    }
    if (arg == "--wait" || arg.rfind("--wait=", 0) == 0) {
        const bool inlined = arg != "--wait";
        if (!TakeOnce(globals, "--wait", status)) return -1;
        if (!inlined && i + 1 >= argc) {
            *status = UsageError("--wait needs seconds", nullptr);
            return -1;
        }
        const std::string text = inlined ? arg.substr(7) : argv[i + 1];
        int64_t micros = 0;
        if (!tptext::ParseMicros(text, &micros) || static_cast<double>(micros) / 1e6 > kWaitMaxS) {
            *status = UsageError("--wait must be a number of seconds from 0 to " +
                                         std::to_string(static_cast<int>(kWaitMaxS)) +
                                         " (at most 6 decimals), not '" + tptext::Printable(text) +
                                         "'",
                                 nullptr);
            return -1;
        }
        globals->waitS = static_cast<double>(micros) / 1e6;
        return inlined ? 1 : 2;
    }
    return 0;
}

}  // namespace

namespace tpctl {

int Main(const Backend& backend, int argc, char** argv) {
    // Before anything opens a file.
    TakeStandardDescriptors();

    // A run in process after another starts from the same state as a run of its own.
    gJsonUsageErrors = JsonAsked(argc, argv);
    Globals globals;
    int i = 1;
    for (; i < argc; ++i) {
        int status = 0;
        const int taken = TakeGlobal(backend, argc, argv, i, &globals, &status);
        if (taken < 0) return status;
        if (taken > 0) {
            i += taken - 1;
        } else if (IsHelp(argv[i])) {
            PrintUsage(backend);
            return Finish(0);
        } else if (argv[i][0] == '-' && !IsSeparator(argv[i])) {
            const std::string arg = argv[i];
            std::vector<std::string> names = {"--json", "--wait", "--help", "--version"};
            if (backend.serviceLog) names.push_back("--log");
            return UsageError("unknown option '" + tptext::Printable(arg) + "'" +
                                      DidYouMean(arg.substr(0, arg.find('=')), names),
                              nullptr);
        } else {
            break;
        }
    }
    if (i >= argc) return UsageError("no subcommand given", nullptr);

    if (strcmp(argv[i], "help") == 0) {
        std::vector<const char*> words;
        for (++i; i < argc; ++i) {
            int status = 0;
            const int taken = TakeGlobal(backend, argc, argv, i, &globals, &status);
            if (taken < 0) return status;
            if (taken > 0) {
                i += taken - 1;
            } else {
                words.push_back(argv[i]);
            }
        }
        if (words.empty()) {
            PrintUsage(backend);
            return Finish(0);
        }
        if (words.size() > 1) return UsageError("help takes one subcommand", nullptr);
        if (strcmp(words[0], "help") == 0) {
            printf("usage: tpctl help [SUBCOMMAND]\n\nthe list of subcommands, or more about "
                   "one\n");
            return Finish(0);
        }
        const Command* command = FindCommand(words[0]);
        if (command == nullptr) {
            return UsageError("no subcommand '" + tptext::Printable(words[0]) + "'" +
                                      DidYouMean(words[0], CommandNames()),
                              nullptr);
        }
        PrintCommandHelp(backend, *command);
        return Finish(0);
    }

    // Every subcommand of the chain is checked before anything runs.
    std::vector<Invocation> chain;
    bool recordsToStdout = false;
    bool standardInputRead = false;
    std::vector<std::string> recorded;  // what the listens so far record to
    while (i < argc) {
        if (IsSeparator(argv[i])) {
            ++i;
            continue;
        }
        // After a separator, or after a subcommand that a ',' ended.
        int status = 0;
        const int taken = TakeGlobal(backend, argc, argv, i, &globals, &status);
        if (taken < 0) return status;
        if (taken > 0) {
            i += taken;
            continue;
        }
        Invocation inv;
        inv.sim = backend.sim;
        inv.recordedBefore = recorded;
        std::string name = argv[i];
        // "roi, glove on": a subcommand without arguments, ended by its comma.
        bool ended = name.size() > 1 && name.back() == ',';
        if (ended) name.pop_back();
        inv.command = FindCommand(name);
        if (inv.command == nullptr) {
            return UsageError("unknown subcommand '" + tptext::Printable(name) + "'" +
                                      DidYouMean(name, CommandNames()),
                              nullptr);
        }
        for (++i; !ended && i < argc && !IsSeparator(argv[i]); ++i) {
            // A TEXT takes any word but --help (-h); anywhere else a global option is one.
            const bool text = IsTextArgument(*inv.command, inv.args.size());
            if (IsHelp(argv[i])) {
                PrintCommandHelp(backend, *inv.command);
                return Finish(0);
            }
            int status = 0;
            const int taken = text ? 0 : TakeGlobal(backend, argc, argv, i, &globals, &status);
            if (taken < 0) return status;
            if (taken > 0) {
                i += taken - 1;
                continue;
            }
            std::string arg = argv[i];
            if (arg.size() > 1 && arg.back() == ',' && !text) {
                arg.pop_back();
                ended = true;
            }
            inv.args.push_back(arg);
        }
        std::string error =
                inv.command->check != nullptr ? inv.command->check(inv) : CheckPattern(inv);
        if (error.empty() && inv.listen.recordPath == "-") {
            if (recordsToStdout) {
                error = "--record -: one listen of a run can record to standard output, not two";
            }
            recordsToStdout = true;
        }
        if (error.empty() && inv.readsStandardInput) {
            // The first reader takes all of it: a second would see nothing.
            if (standardInputRead) {
                error = "standard input can be read by one subcommand of a run, not two";
            }
            standardInputRead = true;
        }
        if (!error.empty()) {
            return UsageError(std::string(inv.command->name) + ": " + error, inv.command->name);
        }
        if (!inv.listen.recordPath.empty() && inv.listen.recordPath != "-") {
            recorded.push_back(inv.listen.recordPath);
        }
        chain.push_back(std::move(inv));
    }
    if (chain.empty()) return UsageError("no subcommand given", nullptr);

    // compare and plot read files only: on a device they run whether the service does or not.
    bool needsService = false;
    for (const Invocation& inv : chain) needsService = needsService || inv.command->needsService;
    std::shared_ptr<ITouchscreen> service;
    if (needsService) {
        service = backend.connect(globals.log, globals.waitS);
        if (service == nullptr) return Finish(kExitFailed);
    }

    // Standard output carries a recording alone: the rest goes to stderr.
    Output out(globals.json, recordsToStdout ? stderr : stdout);
    bool ok = true;
    {
        const std::string instance = backend.instance();
        const std::string build = backend.build();
        Context ctx{out, std::move(service), backend.sim, nullptr, "", "", instance, build};
        for (size_t step = 0; step < chain.size(); ++step) {
            const Invocation& inv = chain[step];
            if (ctx.sim != nullptr) ctx.sim->clearRefusal();
            ok = inv.command->run(ctx, inv) && ok;
            // Nobody reads what the rest would print.
            if (WriteFailed()) break;
            // Ctrl-C (or another stop signal) ends the run, not only the step it came in: the
            // user asked tpctl to stop.
            if (ctx.stoppedBy != nullptr) {
                if (step + 1 < chain.size()) {
                    std::string rest;
                    for (size_t k = step + 1; k < chain.size(); ++k) {
                        rest += std::string(rest.empty() ? "" : ", ") + chain[k].command->name;
                    }
                    fprintf(stderr, "tpctl: stopped (%s) in %s: not run: %s\n", ctx.stoppedBy,
                            inv.command->name, rest.c_str());
                    ok = false;
                }
                break;
            }
        }
        // No delivery may reach the sink, and through it out, once they are gone.
        ReleaseCallbacks(ctx);
        ctx.service.reset();
    }
    return Finish(ok ? 0 : kExitFailed);
}

}  // namespace tpctl
