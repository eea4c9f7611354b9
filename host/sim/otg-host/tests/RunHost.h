// Test helper: runs the otg-host program in a fresh temporary directory.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace hosttest {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string dir;  // where the outputs were written
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string tempDir() {
    char tmpl[] = "/tmp/otghost_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) : std::string("/tmp");
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs otg-host on a scenario file with its outputs in dir (cwd = dir);
// shell runs first in the same shell (limits, traps).
inline RunResult runHost(const std::string& scenario, const std::string& dir, const std::string& extra = "",
                         const std::string& shell = "") {
    RunResult r;
    r.dir = dir;
    const std::string cmd = "cd '" + dir + "' && " + (shell.empty() ? "" : shell + " && ") + "'" OTG_HOST_PROGRAM "' '" +
                            scenario + "' --csv run.csv --events run.jsonl " + extra + " > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir + "/out.txt");
    r.err = slurp(dir + "/err.txt");
    return r;
}

inline std::string writeScenario(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace hosttest
