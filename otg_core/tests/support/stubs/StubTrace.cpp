// Test-only stand-in for the trace and debug output while its source is absent.
#include "LMBaseOTGData.h"

bool CLM_BaseOTG_Data::finishQTF() { return true; }
void CLM_BaseOTG_Data::array2LogMsg(const char*, const double*, int) const {}
void CLM_BaseOTG_Data::array2LogMsg(const char*, const bool*, int) const {}
void CLM_BaseOTG_Data::printNewData() const {}
void CLM_BaseOTG_Data::printCurrentData() const {}
void CLM_BaseOTG_Data::installTraceRecorder() {}
void CLM_BaseOTG_Data::correctTraceAddresses() {}
void CLM_BaseOTG_Data::collectTraceRow() {}
