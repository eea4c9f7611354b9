/*
 * Implements the real-time worker. Each host phase is forwarded unchanged to the data element,
 * which is reached by casting the compound data. Only activeExecute adds anything: after the
 * element's cycle it raises the goal-reached event, then any pending error text, then, for a
 * negative "otgState", an "OTG_ERROR" event plus an "OTG_STATE_ERROR" message. Result values
 * become text by looking them up in a fixed table.
 */
#include "LMBaseOTGWorker.h"

#include "LMBaseOTGData.h"

namespace {
// The text of each library result value: the "State" and "ErrorType" of the
// events and the error message's string.
struct ResultText {
    int value;
    const char* text;
};

// resultText scans this table in order and returns the first matching text, so any value left out
// of it reads "UNKNOWNSTATE".
const ResultText kResultTexts[] = {
    {TRAJ_WORKING, "WORKING"},
    {TRAJ_FINAL_STATE_REACHED, "FINAL_STATE_REACHED"},
    {TRAJ_NO_ERROR, "NO ERROR"},
    {TRAJ_ERROR, "ERROR"},
    {TRAJ_ERROR_INVALID_INPUT_VALUES, "Invalid Interpolator Input"},
    {TRAJ_ERROR_EXECUTION_TIME_CALCULATION, "ERROR_EXECUTION_TIME_CALCULATION"},
    {TRAJ_ERROR_SYNCHRONIZATION, "ERROR_SYNCHRONIZATION"},
    {TRAJ_ERROR_NUMBER_OF_DOFS, "ERROR_NUMBER_OF_DOFS"},
    {TRAJ_ERROR_NO_PHASE_SYNCHRONIZATION, "ERROR_NO_PHASE_SYNCHRONIZATION"},
    {TRAJ_ERROR_NULL_POINTER, "ERROR_NULL_POINTER"},
    {TRAJ_ERROR_EXECUTION_TIME_TOO_BIG, "ERROR_EXECUTION_TIME_TOO_BIG"},
    {TRAJ_ERROR_USER_TIME_OUT_OF_RANGE, "TRAJ_ERROR_USER_TIME_OUT_OF_RANGE"},
    {TRAJ_ERROR_POSITIONAL_LIMITS, "Position limit reached"},
    {TRAJ_ERROR_OVERRIDE_OUT_OF_RANGE, "override out of range"},
};
}  // namespace

const char* CLM_BaseOTG_RTWorker::resultText(int result) {
    for (const ResultText& entry : kResultTexts)
        if (entry.value == result) return entry.text;
    return "UNKNOWNSTATE";
}

// Every forwarding method depends on the compound data being a CLM_BaseOTG_Data; static_cast does
// not check this.
CLM_BaseOTG_Data* CLM_BaseOTG_RTWorker::data() const { return static_cast<CLM_BaseOTG_Data*>(m_pCompoundData); }

const char* CLM_BaseOTG_RTWorker::stateText() const {
    const Integer& state = data()->m_otgState;
    if (!state.hasStorage()) return "UNKNOWNSTATE";
    return resultText(state.getRawValue());
}

void CLM_BaseOTG_RTWorker::onAsyncRequest(CMessage& request, CMessage& reply) {
    data()->handleAsyncRequest(request, reply);
}

bool CLM_BaseOTG_RTWorker::tuningInitialise() { return data()->tuningInitialise(); }

bool CLM_BaseOTG_RTWorker::tuningExecute(ECompoundFunctionStatus& status) { return data()->tuningExecute(status); }

bool CLM_BaseOTG_RTWorker::tuningFinishedExecute() { return data()->tuningFinishedExecute(); }

bool CLM_BaseOTG_RTWorker::preActiveInitialise() { return data()->preActiveInitialise(); }

bool CLM_BaseOTG_RTWorker::preActiveExecute() { return data()->preActiveExecute(); }

bool CLM_BaseOTG_RTWorker::activeInitialise() { return data()->activeInitialise(); }

bool CLM_BaseOTG_RTWorker::maintainingInitialise() { return data()->maintainingInitialise(); }

bool CLM_BaseOTG_RTWorker::maintainingExecute() { return data()->maintainingExecute(); }

bool CLM_BaseOTG_RTWorker::finishQTF() { return data()->finishQTF(); }

// The order matters: goal-reached and pending-error events reflect the state the element's cycle
// has just produced. The state check below never changes the returned result.
bool CLM_BaseOTG_RTWorker::activeExecute() {
    CLM_BaseOTG_Data* element = data();
    const bool result = element->activeExecute();
    if (element->isTargetReached()) generateGoalReachedMessage();
    // The pending text is cleared after raising, so each error the element posts is raised exactly
    // once.
    if (element->m_pendingError != nullptr) {
        generateErrorMessage(element->m_pendingError);
        element->m_pendingError = nullptr;
    }
    const Integer& state = element->m_otgState;
    // A non-negative state is not an error, so nothing more is raised.
    if (state.hasStorage() && state.getRawValue() >= 0) return result;
    // Raised in every cycle while the library reports an error; a state the
    // module set itself once, as it holds until a new target.
    const bool moduleError = state.hasStorage() && state.getRawValue() == CLM_BaseOTG_Data::kModuleErrorState;
    // A module error raises once; while m_moduleErrorRaised stays set, later cycles return before
    // raising again.
    if (moduleError) {
        if (element->m_moduleErrorRaised) return result;
        element->m_moduleErrorRaised = true;
    }
    // A module error reports the element's own text; a library error reports the table text of the
    // state.
    const char* text = moduleError ? element->m_moduleErrorText : stateText();
    generateErrorMessage(text);
    CLKErrorMessage message = createErrorMessage("OTG_STATE_ERROR", "Error: Invalid OTG-State (%s) !!! Abort", nullptr);
    message.addString(text);
    return result;
}

void CLM_BaseOTG_RTWorker::generateErrorMessage(const char* errorType) {
    // Events come from the host's pool: raising one allocates nothing.
    CMessage* event = createAsyncEvent("OTG_ERROR");
    // Without an event from the pool, nothing is raised and the call simply returns.
    if (event == nullptr) return;
    event->addString("ErrorType", errorType);
}

void CLM_BaseOTG_RTWorker::generateGoalReachedMessage() {
    CMessage* event = createAsyncEvent("OTG_EVENT");
    if (event == nullptr) return;
    event->addString("MsgType", "OTG_GOAL_REACHED");
    event->addString("State", stateText());
    data()->addPositionInfo(event);
    data()->addTargetIDToMsg(event);
}
