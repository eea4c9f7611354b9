// The host's main of the process builds: runs a scenario like otg-host (same
// format, outputs and exit codes; see host_program.h) with the compound class
// that the program registered before main.
#include <string>

#include "ProcessCompoundSource.h"
#include "host_program.h"

int main(int argc, char** argv) {
    const std::string path = argc > 0 && argv[0] != nullptr ? argv[0] : "process";
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    otghost::SHostProgram program;
    program.name = name.c_str();
    program.moduleDirOption = false;
    CProcessCompoundSource source(path);
    return otghost::runHostProgram(argc, argv, program, source);
}
