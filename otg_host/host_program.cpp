#include "host_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenario.h"

namespace otghost {

namespace {

void usage(std::FILE* f, const SHostProgram& p) {
    std::fprintf(f, "usage: %s SCENARIO.json [--csv FILE] [--events FILE]%s [--quiet]\n", p.name,
                 p.moduleDirOption ? " [--module-dir DIR]" : "");
    std::fputs(
        "  --csv FILE        one row per cycle (default: <scenario name>.csv)\n"
        "  --events FILE     events, replies and error messages as JSON lines\n"
        "                    (default: <scenario name>.events.jsonl)\n",
        f);
    if (p.moduleDirOption)
        std::fputs(
            "  --module-dir DIR  where a module given by name is looked for first\n"
            "                    (then in the build's module folders)\n",
            f);
    std::fputs("  --quiet           no summary on standard output\n", f);
}

std::string stem(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string directory(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Where a chain of symbolic links ends (a link to a file not made yet
// included); the path itself when it is no link.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : directory(path) + "/" + target;
    }
    return path;
}

// The directory of a path resolved, plus its last component: two spellings
// of one file give the same text even before the file exists.
std::string resolved(const std::string& link) {
    const std::string path = followLinks(link);
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char buffer[PATH_MAX];
    return (realpath(dir.c_str(), buffer) != nullptr ? std::string(buffer) : dir) + "/" + name;
}

// Whether two paths name one regular file (or one file still to be made).
// Devices such as /dev/null may take both outputs.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && S_ISREG(sa.st_mode);
    if (ea != eb) return false;
    return resolved(a) == resolved(b);
}

// The signal that asks the run to stop (SIGINT, SIGTERM, SIGHUP), or 0.
volatile std::sig_atomic_t g_interrupt = 0;

// A second signal of any of the three, not only the same one again, ends the
// program at once by its default action.
void onInterrupt(int signal) {
    if (g_interrupt != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_interrupt = signal;
}

// SIGINT, SIGTERM and SIGHUP (the terminal or the session closed) stop the
// run at the next cycle boundary; a second one ends the program at once.
// SIGPIPE is ignored: a reader that goes away fails the next write, which
// removes the outputs and names the file.
void catchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// The summary on standard output; a reader that has gone away (SIGPIPE is
// ignored) is said on standard error rather than taken for success. The
// outputs are whole by then and stay.
bool printSummary(const std::string& text, const char* name) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    std::fprintf(stderr, "%s: cannot write the summary to standard output: %s\n", name, std::strerror(errno));
    return false;
}

}  // namespace

int runHostProgram(int argc, char** argv, const SHostProgram& program, ICompoundSource& source) {
    const char* const name = program.name;
    std::string scenarioPath;
    SRunOptions options;
    options.program = name;
    for (std::string dirs = program.moduleSearch; !dirs.empty();) {
        const std::size_t colon = dirs.find(':');
        if (colon != 0) options.moduleSearch.push_back(dirs.substr(0, colon));
        dirs = colon == std::string::npos ? std::string() : dirs.substr(colon + 1);
    }
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--csv" && hasValue) {
            options.csvPath = argv[++i];
        } else if (a == "--events" && hasValue) {
            options.eventsPath = argv[++i];
        } else if (a == "--module-dir" && hasValue && program.moduleDirOption) {
            options.moduleDir = argv[++i];
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "-h" || a == "--help") {
            usage(stdout, program);
            return 0;
        } else if (!a.empty() && a[0] != '-' && scenarioPath.empty()) {
            scenarioPath = a;
        } else {
            std::fprintf(stderr, "%s: unexpected argument '%s'\n", name, a.c_str());
            usage(stderr, program);
            return 2;
        }
    }
    if (scenarioPath.empty()) {
        usage(stderr, program);
        return 2;
    }
    if (options.csvPath.empty()) options.csvPath = stem(scenarioPath) + ".csv";
    if (options.eventsPath.empty()) options.eventsPath = stem(scenarioPath) + ".events.jsonl";
    options.scenarioDir = directory(scenarioPath);
    // Two streams in one file, or an output over the scenario, would lose data.
    const char* clash = nullptr;
    std::string file = options.csvPath;
    if (sameFile(options.csvPath, options.eventsPath)) {
        clash = "--csv and --events name the same file";
    } else if (sameFile(options.csvPath, scenarioPath)) {
        clash = "--csv names the scenario file";
    } else if (sameFile(options.eventsPath, scenarioPath)) {
        clash = "--events names the scenario file";
        file = options.eventsPath;
    }
    if (clash != nullptr) {
        std::fprintf(stderr, "%s: %s '%s'\n", name, clash, file.c_str());
        return 2;
    }

    catchInterrupts();
    options.interrupt = &g_interrupt;
    SScenario scenario;
    std::string error;
    if (!loadScenario(scenarioPath, scenario, error)) {
        std::fprintf(stderr, "%s: bad scenario %s: %s\n", name, scenarioPath.c_str(), error.c_str());
        return 2;
    }
    if (g_interrupt != 0) return 128 + g_interrupt;  // nothing has run
    SRunSummary summary;
    const ERunResult r = runScenario(scenario, options, source, summary, error);
    switch (r) {
        case RUN_OK:
            if (!quiet && !printSummary(formatSummary(scenario, summary, name), name)) return 1;
            return 0;
        case RUN_INTERRUPTED:
            if (!quiet) (void)printSummary(formatSummary(scenario, summary, name), name);
            return 128 + summary.interruptedBy;
        case RUN_BAD_SCENARIO:
            std::fprintf(stderr, "%s: bad scenario %s: %s\n", name, scenarioPath.c_str(), error.c_str());
            return 2;
        case RUN_MODULE_FAILED:
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 3;
        default:
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
    }
}

}  // namespace otghost
