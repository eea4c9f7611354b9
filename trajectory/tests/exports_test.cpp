// The shared library exports the facade with exactly the parameter types that
// the process programs import, and the records need nothing from it.
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Path of the loaded libTrajectoryLib.so, from this process's mappings.
std::string LibraryPath() {
    // Each mapping line ends in the mapped file's path, which starts at the line's first slash;
    // the first line naming the library wins, and an empty string means it is not mapped.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find("libTrajectoryLib.so") != std::string::npos)
            return line.substr(slash);
    }
    return std::string();
}

std::string SelfPath() {
    char buffer[4096];
    // readlink does not terminate the string, so one byte is kept free for the terminator; a
    // failure or an empty result gives an empty path, which the caller asserts against.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    return buffer;
}

// Demangled dynamic symbols of a file, as "<type> <name>" without addresses.
std::vector<std::string> DynamicSymbols(const std::string& file, const char* selection) {
    std::vector<std::string> symbols;
    // The path is single-quoted for the shell; selection is an nm option such as --defined-only or
    // --undefined-only.
    const std::string command = "nm -D " + std::string(selection) + " '" + file + "' | c++filt";
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot start, the empty result fails the callers' non-empty assertions.
    if (pipe == nullptr) return symbols;
    char buffer[8192];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // "<address> <type> <name>" or, for undefined symbols, "<spaces> U <name>".
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        // A character right after the first token marks that token as an address, so start moves
        // past it: '0000000000001234 T f()' becomes 'T f()', while '   U g()' is kept from the
        // 'U'.
        if (line.size() > start + 2 && line[start + 1] != ' ') start = line.find(' ', start) + 1;
        symbols.push_back(line.substr(start));
    }
    pclose(pipe);
    return symbols;
}

// These entries must stay in the same order as prefixes in the test below, which pairs the two
// arrays by index.
const char* const kExports[] = {
    "TrajectoryAPI::TrajectoryAPI(unsigned int const&, double const&, unsigned int const&, double const&)",
    "TrajectoryAPI::~TrajectoryAPI()",
    "TrajectoryAPI::TrajPosition(TrajPositionInputParameters const&, TrajPositionOutputParameters*, "
    "TrajPositionFlags const&)",
    "TrajectoryAPI::TrajVelocity(TrajVelocityInputParameters const&, TrajVelocityOutputParameters*, "
    "TrajVelocityFlags const&)",
    "TrajectoryAPI::SetupOverrideFilter(double const&, double const&)",
};

// The names the process programs are linked against.
const char* const kMangled[] = {
    "_ZN13TrajectoryAPIC1ERKjRKdS1_S3_",
    "_ZN13TrajectoryAPID1Ev",
    "_ZN13TrajectoryAPI12TrajPositionERK27TrajPositionInputParametersP28TrajPositionOutputParametersRK17"
    "TrajPositionFlags",
    "_ZN13TrajectoryAPI12TrajVelocityERK27TrajVelocityInputParametersP28TrajVelocityOutputParametersRK17"
    "TrajVelocityFlags",
    "_ZN13TrajectoryAPI19SetupOverrideFilterERKdS1_",
};

// Keeps the facade (and so the library) in use by this program.
int UseFacade() {
    // Calling into the library makes this program depend on it, so it is mapped when the lookups
    // below run; 2 is what SetupOverrideFilter returns on acceptance.
    TrajectoryAPI api(1, 0.001, 0, 2.0);
    return api.SetupOverrideFilter(1.0, 0.5);
}

TEST(Exports, FacadeSymbolsHaveTheirExactParameterTypes) {
    ASSERT_EQ(UseFacade(), 2);
    const std::string lib = LibraryPath();
    ASSERT_FALSE(lib.empty()) << "libTrajectoryLib.so is not loaded";
    const std::vector<std::string> defined = DynamicSymbols(lib, "--defined-only");
    ASSERT_FALSE(defined.empty()) << "nm found no symbols in " << lib;
    std::set<std::string> text;
    // Only text (T) and weak (W) definitions count, with their two-character prefix stripped; the
    // set folds constructor and destructor variants that demangle to the same text, so each export
    // counts once.
    for (const std::string& s : defined)
        if (s.size() > 2 && (s[0] == 'T' || s[0] == 'W') && s[1] == ' ') text.insert(s.substr(2));
    for (const char* name : kExports) EXPECT_EQ(text.count(name), 1u) << "missing export: " << name;

    // No overload of these names with other parameter types.
    const char* const prefixes[] = {"TrajectoryAPI::TrajectoryAPI(", "TrajectoryAPI::~TrajectoryAPI(",
                                    "TrajectoryAPI::TrajPosition(", "TrajectoryAPI::TrajVelocity(",
                                    "TrajectoryAPI::SetupOverrideFilter("};
    // k indexes prefixes and kExports together, so any defined symbol starting with one of these
    // names must be exactly its listed signature.
    for (int k = 0; k < 5; ++k) {
        for (const std::string& s : text) {
            // rfind from position 0 is a starts-with test.
            if (s.rfind(prefixes[k], 0) == 0) {
                EXPECT_EQ(s, kExports[k]) << "unexpected variant";
            }
        }
    }
}

TEST(Exports, MangledNamesResolve) {
    ASSERT_EQ(UseFacade(), 2);
    const std::string lib = LibraryPath();
    ASSERT_FALSE(lib.empty());
    // RTLD_NOLOAD returns a handle only for a library already loaded, so this reaches the copy the
    // facade uses rather than mapping another; dlclose then drops just this added reference.
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Linked programs resolve these raw names, so any change in a parameter type at the mangled
    // level makes dlsym return null here.
    for (const char* name : kMangled) EXPECT_NE(dlsym(handle, name), nullptr) << name;
    dlclose(handle);
}

// A program that includes the record headers imports nothing for them from
// the library: this program builds, validates, copies and compares every
// record, and none of their symbols may be undefined in it.
TEST(Exports, RecordsAreHeaderOnly) {
    const unsigned n = 2;
    // Each statement below uses a record member (construction, validity check, element access,
    // assignment, comparison), so any of them kept in the library would show up as an import of
    // this program.
    TrajPositionInputParameters pin(n), pin2(n);
    TrajVelocityInputParameters vin(n), vin2(n);
    TrajPositionOutputParameters pout(n), pout2(n);
    TrajVelocityOutputParameters vout(n), vout2(n);
    TrajVector<int> ints(n);
    ints[1] = 3;
    unsigned dof = 0;
    int code = 0;
    EXPECT_TRUE(pin.CheckForValidity(&dof, &code));
    EXPECT_TRUE(vin.CheckForValidity(&dof, &code));
    pin2 = pin;
    vin2 = vin;
    pout2 = pout;
    vout2 = vout;
    EXPECT_TRUE(TrajPositionFlags() == TrajPositionFlags());
    EXPECT_FALSE(TrajVelocityFlags() != TrajVelocityFlags());
    ASSERT_EQ(UseFacade(), 2);

    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    // Undefined symbols of this executable are its imports, listed as 'U <name>'.
    const std::vector<std::string> imported = DynamicSymbols(self, "--undefined-only");
    ASSERT_FALSE(imported.empty()) << "nm found no imports in " << self;
    const char* const records[] = {"TrajVector<",
                                   "TrajInputParameters::",
                                   "TrajPositionInputParameters::",
                                   "TrajVelocityInputParameters::",
                                   "TrajOutputParameters::",
                                   "TrajPositionOutputParameters::",
                                   "TrajVelocityOutputParameters::",
                                   "TrajSegments::",
                                   "TrajPositionFlags::",
                                   "TrajVelocityFlags::"};
    bool usesFacade = false;
    for (const std::string& s : imported) {
        // Drops the type letter and the space after it.
        const std::string name = s.substr(s.find(' ') + 1);
        // Fails for any imported name that starts with a record's scope, i.e. a record member this
        // program would have to fetch from a shared library.
        for (const char* r : records) EXPECT_NE(name.rfind(r, 0), 0u) << "imported: " << name;
        if (name.rfind("TrajectoryAPI::", 0) == 0) usesFacade = true;
    }
    // Shows the scan saw this program's real library imports, so finding no record names above is
    // not just the result of reading the wrong file.
    EXPECT_TRUE(usesFacade);
}

}  // namespace
