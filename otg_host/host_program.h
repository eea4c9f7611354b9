#pragma once
// The command line shared by otg-host and the process builds of the modules:
//   PROGRAM SCENARIO.json [--csv FILE] [--events FILE] [--module-dir DIR] [--quiet]
// Loads the scenario, runs it with the given compound source, prints the
// summary and maps the result to the exit code: 0 done, 1 output not
// writable, 2 bad scenario (nothing has run), 3 the module refused its
// set-up or tuning, 129 / 130 / 143 stopped by SIGHUP / SIGINT / SIGTERM
// (outputs whole).
#include "scenario_runner.h"

namespace otghost {

struct SHostProgram {
    const char* name = "otg-host";  // in messages, usage and the summary
    bool moduleDirOption = true;     // accepts --module-dir
    const char* moduleSearch = "";   // where modules given by name are looked for after
                                     // --module-dir, ':'-separated
};

int runHostProgram(int argc, char** argv, const SHostProgram& program, ICompoundSource& source);

}  // namespace otghost
