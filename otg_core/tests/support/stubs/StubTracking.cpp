// Test-only stand-in for the tracking step while its source is absent.
// Tracking configurations are refused at initialisation, so it never runs.
#include "LMBaseOTGData.h"

bool CLM_BaseOTG_Data::executeTrackingStep() { return false; }
