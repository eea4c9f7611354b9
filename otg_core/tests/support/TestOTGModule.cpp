/*
 * Implements the test trajectory module. CTestOTG creates CTestOTG_Data elements, and creates
 * workers through a factory set for the whole process or, by default, a CTestForwardingWorker. The
 * data element reads its DOF count and limits at init, takes position and velocity targets from
 * SetParameter requests, and writes commanded positions to the "axisQCmd" channel.
 * processInitParams builds the TrajectoryAPI and calls allocateArrays, so it must run before any
 * cycle or request.
 */
#include "TestOTGModule.h"

namespace {
// Shared by every CTestOTG; while null, createModuleWorker falls back to a CTestForwardingWorker.
CTestOTG::WorkerFactory g_workerFactory = nullptr;
// DOF names handed to checkLimitsOnRequest.
const char kNames[CTestOTG_Data::kMaxDOFs][CLM_BaseOTG_Data::kDofNameSize] = {"A1", "A2", "A3", "A4",
                                                                               "A5", "A6", "A7"};
}  // namespace

CLVTDrvDesc<CTestOTG> TEST_OTG_DESCRIPTOR(TEST_OTG_CLASSNAME, "LARKSPAN");

void CTestOTG::setWorkerFactory(WorkerFactory factory) { g_workerFactory = factory; }

ILKModuleWorker* CTestOTG::createModuleWorker() {
    return g_workerFactory ? g_workerFactory() : new CTestForwardingWorker;
}

CTestOTG_Data::CTestOTG_Data(const char* name) : CLM_BaseOTG_Data(name) {}

bool CTestOTG_Data::processInitParams(CMessage& params) {
    if (!CLM_BaseOTG_Data::processInitParams(params)) return false;
    // The DOF count is clamped: a missing key gives 3, 0 gives 1, and 9 gives kMaxDOFs (7).
    int n = readInt(params, "testDOFs", 3);
    if (n < 1) n = 1;
    if (n > kMaxDOFs) n = kMaxDOFs;
    m_nDOF = n;
    m_pOTG = new TrajectoryAPI(static_cast<unsigned>(n), m_cycleTime, 0u, 2.0);
    allocateArrays(n);
    readDoubleArrayWithBounds(params, "testMaxVel", m_pDofCfgMaxVel, n, 1e6, 1e-6);
    readDoubleArrayWithBounds(params, "testMaxAcc", m_pDofCfgMaxAcc, n, 1e6, 1e-6);
    readDoubleArrayWithBounds(params, "testPosMax", m_pDofPosMax, n, 1e100, -1e100);
    readDoubleArrayWithBounds(params, "testPosMin", m_pDofPosMin, n, 1e100, -1e100);
    m_targetFromRequest = true;
    initTrackingPlanner();
    initOTGLimits(1.0, 1.0, 1.0);
    // This runs after the position limit arrays are read, because the override copies them into
    // the planner's input record.
    setTrajConstraintInputs();
    return true;
}

void CTestOTG_Data::addPositionInfo(CMessage* message) const {
    // Adds nothing while the channel or its storage is missing.
    if (message && m_pAxisQCmd && m_pAxisQCmd->getDataPtr())
        message->addDoubleArray("axisQCmd", m_pAxisQCmd->getDataPtr(), m_nDOF);
}

void CTestOTG_Data::handleSetParameterRequest(CMessage& request, CMessage& reply) {
    double tgt[kMaxDOFs];
    int count = m_nDOF;
    CMessage::CMessageParamHeader p = request.findParam("axisQCmd");
    // count goes in as m_nDOF and is checked again after reading, so an array of any other length
    // leaves the targets untouched.
    if (p.isValid() && p.readDoubleArray(tgt, count) == 0 && count == m_nDOF) {
        // The old targets are saved because checkLimitsOnRequest checks the new targets once they
        // are in place, and a refusal must restore them.
        for (int i = 0; i < m_nDOF; ++i) {
            m_pInternalDofTgtSaved[i] = m_pInternalDofTgt[i];
            m_pInternalDofTgt[i] = tgt[i];
        }
        if (checkLimitsOnRequest(reply, kNames)) {
            m_newTarget = true;
            ++m_requestsAccepted;
        } else {
            // On refusal the early return also skips the velocity targets and the base handler.
            for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
            return;
        }
    }
    // count is reset because the position read may have changed it.
    count = m_nDOF;
    p = request.findParam("axisVelTgt");
    if (p.isValid() && p.readDoubleArray(tgt, count) == 0 && count == m_nDOF)
        for (int i = 0; i < m_nDOF; ++i) m_pInternalDofSpeedTgt[i] = tgt[i];
    CLM_BaseOTG_Data::handleSetParameterRequest(request, reply);
}

bool CTestOTG_Data::estimateInputValuesForOTG() {
    for (int i = 0; i < m_nDOF; ++i) {
        m_pInternalDofCur[i] = m_pEstPos[i];
        m_pInternalDofSpeedCur[i] = m_pEstVel[i];
        m_pInternalDofAccCur[i] = m_pEstAcc[i];
    }
    return true;
}

bool CTestOTG_Data::estimateNextCommandedPose() {
    // While not active the module commands where it is and aims there.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pInternalDofCmd[i] = m_pInternalDofCur[i];
        m_pInternalDofSpeedCmd[i] = 0.0;
        m_pInternalDofAccCmd[i] = 0.0;
        // Until a request is accepted, the target follows the current position; after that, the
        // accepted target is kept.
        if (m_requestsAccepted == 0) m_pInternalDofTgt[i] = m_pInternalDofCur[i];
    }
    return updateOutputs();
}

// Only counts calls, so the target never changes from the data flow.
void CTestOTG_Data::updateTarget() { ++m_updateTargetCalls; }

bool CTestOTG_Data::updateOutputs() {
    ++m_updateOutputsCalls;
    double* out = channelStorage(m_pAxisQCmd, "axisQCmd", "updateOutputs");
    // A missing channel makes the cycle fail.
    if (out == nullptr) return false;
    // A write-protected channel is left as it is, and the cycle still reports success.
    if (!m_pAxisQCmd->isWriteProtected())
        for (int i = 0; i < m_nDOF; ++i) out[i] = m_pInternalDofCmd[i];
    return true;
}

void CTestOTG_Data::setTrajConstraintInputs() {
    // The base limits are set first, then the per-DOF position limits from init overwrite them.
    CLM_BaseOTG_Data::setTrajConstraintInputs();
    for (int i = 0; i < m_nDOF; ++i) {
        (*m_pPosInput->PositionMax)[static_cast<unsigned>(i)] = m_pDofPosMax[i];
        (*m_pPosInput->PositionMin)[static_cast<unsigned>(i)] = m_pDofPosMin[i];
    }
}

// ---- forwarding worker ----
void CTestForwardingWorker::onAsyncRequest(CMessage& request, CMessage& reply) {
    data()->handleAsyncRequest(request, reply);
}
bool CTestForwardingWorker::tuningInitialise() { return data()->tuningInitialise(); }
bool CTestForwardingWorker::tuningExecute(ECompoundFunctionStatus& s) { return data()->tuningExecute(s); }
bool CTestForwardingWorker::tuningFinishedExecute() { return data()->tuningFinishedExecute(); }
bool CTestForwardingWorker::preActiveInitialise() { return data()->preActiveInitialise(); }
bool CTestForwardingWorker::preActiveExecute() { return data()->preActiveExecute(); }
bool CTestForwardingWorker::activeInitialise() { return data()->activeInitialise(); }
bool CTestForwardingWorker::activeExecute() { return data()->activeExecute(); }
bool CTestForwardingWorker::maintainingInitialise() { return data()->maintainingInitialise(); }
bool CTestForwardingWorker::maintainingExecute() { return data()->maintainingExecute(); }
bool CTestForwardingWorker::finishQTF() { return data()->finishQTF(); }
