// The process builds as programs: what they import from and hold of the
// trajectory library, the symbols they export, and their runs of the
// examples against the kernel builds run by otg-host.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunHost.h"

namespace {

// One process build, paired with the kernel build and the example it is compared against.
struct SProgramCase {
    const char* label;
    const char* program;    // the process build
    const char* kernelDir;  // where otg-host finds the kernel build
    const char* className;
    const char* example;    // scenario in examples/
};

// Test names carry the label; so do the parameter printouts.
void PrintTo(const SProgramCase& c, std::ostream* os) { *os << c.label; }

// Only builds whose path macros are defined get an entry, so the suite may hold two, one or no
// cases.
const SProgramCase kPrograms[] = {
#ifdef OTG_JOINT_PROCESS
    {"Joint", OTG_JOINT_PROCESS, OTG_JOINT_KERNEL_DIR, "LaMoJointOTG", "joint7_two_targets.json"},
#endif
#ifdef OTG_LIN_PROCESS
    {"Cartesian", OTG_LIN_PROCESS, OTG_LIN_KERNEL_DIR, "LaMoLinOTG", "lin7_arm7_two_targets.json"},
#endif
};

// Standard output of a command.
std::string capture(const std::string& command) {
    std::string out;
    // popen runs the command through the shell and pclose is the deleter, so the pipe is closed on
    // every return; a failed popen gives an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    if (!p) return out;
    char buf[4096];
    // Reads until fread returns 0, at the end of the output or on an error.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
    return out;
}

struct SSymbol {
    char type;
    std::string name;  // without a version suffix
};

// The symbols nm lists ("[address] type name" per line).
std::vector<SSymbol> nm(const std::string& options, const std::string& file) {
    std::vector<SSymbol> symbols;
    // The tool and file paths are single-quoted for the shell.
    std::istringstream lines(capture(std::string("'" OTG_NM "' ") + options + " '" + file + "'"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // Keeps lines whose next-to-last field is a one-letter type; undefined symbols have no
        // address, so their lines have just two fields.
        if (f.size() < 2 || f[f.size() - 2].size() != 1) continue;
        std::string name = f.back();
        // Drops a version suffix such as name@VER or name@@VER, so names match between the library
        // and the program.
        name = name.substr(0, name.find('@'));
        symbols.push_back({f[f.size() - 2][0], name});
    }
    return symbols;
}

// The qualified function name of a mangled symbol, without its parameters.
std::string functionName(const std::string& mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    // Names that do not demangle, such as C symbols, come back unchanged.
    if (status != 0 || !d) return mangled;
    const std::string s = d.get();
    // Example: TrajectoryAPI::TrajPosition(...) becomes TrajectoryAPI::TrajPosition.
    return s.substr(0, s.find('('));
}

class ProcessProgram : public testing::TestWithParam<SProgramCase> {};

TEST_P(ProcessProgram, ImportsExactlyTheFiveFacadeFunctionsFromTheLibrary) {
    std::set<std::string> library;
    // Symbols the library exports; only the program's undefined dynamic symbols found among them
    // count as imports.
    for (const SSymbol& s : nm("-D --defined-only", OTG_TRAJECTORY_LIB)) library.insert(s.name);
    ASSERT_FALSE(library.empty());
    std::multiset<std::string> imported;
    for (const SSymbol& s : nm("-D --undefined-only", GetParam().program))
        if (library.count(s.name)) imported.insert(functionName(s.name));
    // A multiset, so two imported symbols with the same function name count twice and fail the
    // comparison.
    const std::multiset<std::string> expected = {
        "TrajectoryAPI::TrajectoryAPI", "TrajectoryAPI::~TrajectoryAPI", "TrajectoryAPI::TrajPosition",
        "TrajectoryAPI::TrajVelocity", "TrajectoryAPI::SetupOverrideFilter"};
    EXPECT_EQ(imported, expected);
}

TEST_P(ProcessProgram, NeedsTheSharedLibraryAndHoldsNoCopyOfIt) {
    const std::string dynamic = capture(std::string("'" OTG_READELF "' -d '") + GetParam().program + "'");
    EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos);
    // The library has to appear as a NEEDED entry of the program's dynamic section.
    EXPECT_NE(dynamic.find("[libTrajectoryLib.so]"), std::string::npos);

    // Everything the library itself defines (inline header code, defined
    // weakly wherever it is used, aside).
    std::set<std::string> library;
    for (const SSymbol& s : nm("-D --defined-only", OTG_TRAJECTORY_LIB))
        if (s.type != 'W' && s.type != 'V' && s.type != 'u') library.insert(s.name);
    ASSERT_GT(library.size(), 5u);
    // Without -D this lists all of the program's defined symbols, local ones included, not only
    // the exported ones.
    const std::vector<SSymbol> own = nm("--defined-only", GetParam().program);
    ASSERT_FALSE(own.empty());
    for (const SSymbol& s : own) EXPECT_EQ(library.count(s.name), 0u) << functionName(s.name);
}

TEST_P(ProcessProgram, ExportsItsDescriptorAndThePointerToIt) {
    std::set<std::string> exported;
    for (const SSymbol& s : nm("-D --defined-only", GetParam().program))
        if (s.type == 'B' || s.type == 'D') exported.insert(s.name);
    EXPECT_EQ(exported.count("LACO_COMPOUNDCLASSNAME"), 1u);
    // The mangled name of CLKCompoundFactory::pLKCFactory.
    EXPECT_EQ(exported.count("_ZN18CLKCompoundFactory11pLKCFactoryE"), 1u);
}

TEST_P(ProcessProgram, RunsTheExampleByteForByteLikeTheKernelBuild) {
    const SProgramCase& c = GetParam();
    const std::string dir = hosttest::tempDir();
    const std::string scenario = OTG_EXAMPLES_DIR "/" + std::string(c.example);
    // The kernel build runs under otg-host with --module-dir; the process build gets none, since
    // it carries its class itself. Both runs write into the same temporary directory.
    const std::string kernel = "cd '" + dir + "' && '" OTG_HOST_PROGRAM "' '" + scenario + "' --module-dir '" +
                               c.kernelDir + "' --csv kernel.csv --events kernel.jsonl --quiet";
    const std::string process = "cd '" + dir + "' && '" + c.program + "' '" + scenario +
                                "' --csv process.csv --events process.jsonl > out.txt";
    ASSERT_EQ(std::system(kernel.c_str()), 0);
    ASSERT_EQ(std::system(process.c_str()), 0);

    const std::string csv = hosttest::slurp(dir + "/process.csv");
    const std::string events = hosttest::slurp(dir + "/process.jsonl");
    EXPECT_GT(csv.size(), 1000u);
    EXPECT_NE(events.find("\"type\":\"summary\""), std::string::npos);
    // Compared as whole strings; on a mismatch the directory is printed so that the files can be
    // inspected.
    EXPECT_TRUE(csv == hosttest::slurp(dir + "/kernel.csv")) << "CSV files differ in " << dir;
    EXPECT_TRUE(events == hosttest::slurp(dir + "/kernel.jsonl")) << "event files differ in " << dir;
    // The process build's standard output has to mention an instance of its class.
    EXPECT_NE(hosttest::slurp(dir + "/out.txt").find(std::string(c.className) + " instance"), std::string::npos);
}

TEST_P(ProcessProgram, RefusesAScenarioOfAnotherClassBeforeRunning) {
    const SProgramCase& c = GetParam();
    const std::string dir = hosttest::tempDir();
    // ordered_json keeps the key order, so the rewritten scenario differs from the example only in
    // its class.
    nlohmann::ordered_json doc =
        nlohmann::ordered_json::parse(hosttest::slurp(OTG_EXAMPLES_DIR "/" + std::string(c.example)));
    doc["class"] = "LaMoOther";
    const std::string scenario = hosttest::writeScenario(dir, "other.json", doc.dump());
    const std::string command = "cd '" + dir + "' && '" + c.program + "' '" + scenario +
                                "' --csv run.csv --events run.jsonl > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 2 and the mismatch message from CProcessCompoundSource::createCompound are
    // expected.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(hosttest::slurp(dir + "/err.txt").find("class: this program runs compound class '" +
                                                     std::string(c.className) + "', not 'LaMoOther'"),
              std::string::npos);
    // No CSV file shows the scenario was refused before any step ran.
    EXPECT_FALSE(hosttest::exists(dir + "/run.csv"));
}

// Test names end in the case's label, e.g.
// Modules/ProcessProgram.RunsTheExampleByteForByteLikeTheKernelBuild/Joint.
INSTANTIATE_TEST_SUITE_P(Modules, ProcessProgram, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<SProgramCase>& i) { return std::string(i.param.label); });

}  // namespace
