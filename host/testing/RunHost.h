// Test helper: runs the otg-host program in a fresh temporary directory and
// reads its CSV output.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"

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

// A fresh folder, removed when the test program ends.
inline std::string tempDir() {
    static std::deque<testsupport::TempFolder> folders;
    folders.emplace_back("otghost_test_");
    return folders.back().path().empty() ? std::string("/tmp") : folders.back().path();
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

// The CSV output of a run: columns by name, cells as text.
struct Csv {
    std::map<std::string, std::size_t> column;
    std::vector<std::vector<std::string>> rows;
    double num(std::size_t row, const std::string& name) const {
        return std::strtod(rows[row][column.at(name)].c_str(), nullptr);
    }
    std::string text(std::size_t row, const std::string& name) const { return rows[row][column.at(name)]; }
    // The commanded joints "axisQCmd[i]" of a row.
    std::vector<double> joints(std::size_t row, int axes) const {
        std::vector<double> q;
        for (int i = 0; i < axes; ++i) q.push_back(num(row, "axisQCmd[" + std::to_string(i) + "]"));
        return q;
    }
};

inline Csv readCsv(const std::string& text) {
    Csv csv;
    std::istringstream in(text);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, ',')) cells.push_back(cell);
        if (header) {
            for (std::size_t i = 0; i < cells.size(); ++i) csv.column[cells[i]] = i;
            header = false;
        } else {
            csv.rows.push_back(cells);
        }
    }
    return csv;
}

inline std::string writeScenario(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// The figures of a summary that the README shows (the text readme, its
// block beginning with start) beside the same lines of a run's standard
// output, one pair a line ("axes" to "final"); a line not found is empty.
inline std::vector<std::pair<std::string, std::string>> summaryAsInReadme(const std::string& readme,
                                                                        const std::string& start,
                                                                        const std::string& out) {
    const std::size_t block = readme.find(start);
    std::vector<std::pair<std::string, std::string>> lines;
    for (const char* key : {"  axes ", "  cycles ", "  requests ", "  goal events ", "  errors ", "  final "}) {
        auto line = [key](const std::string& text, std::size_t from) {
            const std::size_t at = from == std::string::npos ? from : text.find(key, from);
            return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
        };
        lines.emplace_back(line(readme, block), line(out, 0));
    }
    return lines;
}

}  // namespace hosttest
