// Test-only stand-in for the planning cycle while its source is absent:
// just enough for the phases to run (override and stop ramp each cycle).
#include "LMBaseOTGData.h"

bool CLM_BaseOTG_Data::activeExecute() {
    ++m_cycleCounter;
    updateTarget();
    checkStopRequestAndUpdateOverride(false);
    return updateOutputs();
}

bool CLM_BaseOTG_Data::maintainingExecute() {
    ++m_cycleCounter;
    checkStopRequestAndUpdateOverride(true);
    return updateOutputs();
}
