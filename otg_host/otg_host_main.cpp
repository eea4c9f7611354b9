// otg-host: runs a trajectory module as the controller would, from a JSON
// scenario; the module is loaded at run time (see host_program.h for the
// command line and the exit codes).
#include "host_program.h"
#include "module_source.h"

// Where the build puts the modules, ':'-separated.
#ifndef OTG_HOST_MODULE_DIRS
#define OTG_HOST_MODULE_DIRS "."
#endif

int main(int argc, char** argv) {
    otghost::SHostProgram program;
    program.moduleSearch = OTG_HOST_MODULE_DIRS;
    otghost::CModuleSource source;
    return otghost::runHostProgram(argc, argv, program, source);
}
