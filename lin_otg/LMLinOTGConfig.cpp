/*
 * Reads the counts of Cartesian and additional DOFs from the compound's XML file and, when they
 * form a usable set, allocates one velocity array and one acceleration array of CART_DOF +
 * EXAX_DOF values and fills them from per-DOF elements. A parser call counts as failed when either
 * of the status's top two bits is set. The configuration owns both arrays: each new reading and
 * the destructor free them through release. On any invalid count both arrays stay null, both
 * counts are 0 and valid stays false, so valueCount reports 0.
 */
#include "LMLinOTGConfig.h"

#include <cstdint>

#include "IXmlXPathParser.h"
#include "LKHost.h"
#include "OTGLimits.h"

namespace {
const char* const kPathCartDof = "/CompoundConfig/LinOTGConfig/@CART_DOF";
const char* const kPathExaxDof = "/CompoundConfig/LinOTGConfig/@EXAX_DOF";
const char* const kParamPattern = "/CompoundConfig/LinOTGConfig/%s/@%s";
constexpr int kPathSize = 128;

// Either top bit counts as failure on its own, so 0x40000000 fails just like 0x80000000.
bool statusFailed(uint32_t status) { return (status & 0xC0000000u) != 0u; }
}  // namespace

const char CLM_LinOTG_Config::DEFAULT_CART_DOF_NAMES[kCartDofNames][kDofNameSize] = {"x", "y", "z",
                                                                                       "a", "b", "c"};

CLM_LinOTG_Config::CLM_LinOTG_Config()
    : CART_DOF(0), EXAX_DOF(0), MaxVelocity(nullptr), MaxAcceleration(nullptr), valid(false) {}

CLM_LinOTG_Config::~CLM_LinOTG_Config() { release(); }

void CLM_LinOTG_Config::release() {
    delete[] MaxVelocity;
    delete[] MaxAcceleration;
    // Nulling the pointers lets release run again, from a later reading or from the destructor,
    // without freeing the arrays twice.
    MaxVelocity = nullptr;
    MaxAcceleration = nullptr;
}

void CLM_LinOTG_Config::readConfig(IXmlXPathParser* parser, ILogger& log) {
    // A second reading replaces the first one completely.
    release();
    CART_DOF = 0;
    EXAX_DOF = 0;
    valid = false;

    if (log.IsEnabled(6)) log.LogMessage(6, "Begin evaluating config file!");
    if (parser != nullptr) {
        int value = 0;
        // A failed read leaves the count at its reset value of 0.
        if (!statusFailed(parser->getIntValue(kPathCartDof, &value))) {
            CART_DOF = value;
            if (log.IsEnabled(6)) log.LogMessage(6, "%s: Read parameter 'CART_DOF' [%i]", "readConfig", value);
        }
        value = 0;
        if (!statusFailed(parser->getIntValue(kPathExaxDof, &value))) {
            EXAX_DOF = value;
            if (log.IsEnabled(6)) log.LogMessage(6, "%s: Read parameter 'EXAX_DOF' [%i]", "readConfig", value);
        }
    }
    // Negative counts and more Cartesian DOFs than there are names describe
    // no usable file, just like two zero counts.
    if ((CART_DOF == 0 && EXAX_DOF == 0) || CART_DOF < 0 || EXAX_DOF < 0 || CART_DOF > kCartDofNames) {
        if (log.IsEnabled(2))
            log.LogMessage(2, "%s: LinOTG: ConfigFile not readable or contains invalid values", "readConfig");
        CART_DOF = 0;
        EXAX_DOF = 0;
        return;
    }
    // One value per planned DOF: no module plans more than kOTGMaxDOF (the
    // sum is formed only once EXAX_DOF is known to be small).
    if (EXAX_DOF > kOTGMaxDOF - CART_DOF) {
        if (log.IsEnabled(2))
            log.LogMessage(2, "%s: LinOTG: EXAX_DOF %i out of range (CART_DOF + EXAX_DOF at most %i)", "readConfig",
                           EXAX_DOF, kOTGMaxDOF);
        CART_DOF = 0;
        EXAX_DOF = 0;
        return;
    }
    // The arrays are allocated only after both counts have passed the checks, so they always hold
    // CART_DOF + EXAX_DOF values, at most kOTGMaxDOF.
    MaxAcceleration = readCartDOFParams(parser, log, "MaxAcceleration");
    MaxVelocity = readCartDOFParams(parser, log, "MaxVelocity");
    valid = true;
}

double* CLM_LinOTG_Config::readCartDOFParams(IXmlXPathParser* parser, ILogger& log, const char* parameter) {
    const int n = CART_DOF + EXAX_DOF;
    // The trailing () zero-fills the array, so any value that is missing or fails to read stays
    // 0.0.
    double* values = new double[n > 0 ? n : 0]();
    if (parser == nullptr) return values;
    char path[kPathSize];
    for (int i = 0; i < CART_DOF && i < kCartDofNames; ++i) {
        const char* name = DEFAULT_CART_DOF_NAMES[i];
        // For example, "MaxVelocity" for the first DOF is read from
        // "/CompoundConfig/LinOTGConfig/MaxVelocity/@x".
        os_snprintf(path, kPathSize, kParamPattern, parameter, name);
        double v = 0.0;
        if (!statusFailed(parser->getDoubleValue(path, &v))) {
            values[i] = v;
            if (log.IsEnabled(6))
                log.LogMessage(6, "%s: Parameter '%s' %s = %f", "readCartDOFParams", parameter, name, v);
        } else if (log.IsEnabled(3)) {
            log.LogMessage(3, "%s: Parameter '%s' %s is not available (as expected)", "readCartDOFParams", parameter,
                           path);
        }
    }
    char name[kPathSize];
    for (int j = 1; j <= EXAX_DOF; ++j) {
        // Additional DOFs are numbered from 1 and stored after the Cartesian ones: with CART_DOF
        // 6, addDOF1 goes to index 6 and addDOF2 to index 7.
        os_snprintf(name, kPathSize, "addDOF%i", j);
        os_snprintf(path, kPathSize, kParamPattern, parameter, name);
        double v = 0.0;
        if (!statusFailed(parser->getDoubleValue(path, &v))) {
            values[CART_DOF + j - 1] = v;
            if (log.IsEnabled(6))
                log.LogMessage(6, "%s: Parameter '%s' %s = %f", "readCartDOFParams", parameter, name, v);
        } else if (log.IsEnabled(3)) {
            log.LogMessage(3, "%s: Parameter '%s' %s is not available (as expected)", "readCartDOFParams", parameter,
                           name);
        }
    }
    return values;
}
