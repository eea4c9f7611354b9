#pragma once
// CLM_BaseOTG_RTWorker: the real-time worker of both trajectory modules. It
// forwards every phase of the host one-to-one to the data element and, after
// each active cycle, raises the goal-reached event "OTG_EVENT" and, while the
// library reports an error, "OTG_ERROR" with the error message
// "OTG_STATE_ERROR". Requests are handed to the data element.
#include "LKHost.h"

class CLM_BaseOTG_Data;

class CLM_BaseOTG_RTWorker : public ILKModuleWorker {
public:
    CLM_BaseOTG_RTWorker() {}
    ~CLM_BaseOTG_RTWorker() override {}

    void onAsyncRequest(CMessage& request, CMessage& reply) override;
    bool tuningInitialise() override;
    bool tuningExecute(ECompoundFunctionStatus& status) override;
    bool tuningFinishedExecute() override;
    bool preActiveInitialise() override;
    bool preActiveExecute() override;
    bool activeInitialise() override;
    bool activeExecute() override;
    bool maintainingInitialise() override;
    bool maintainingExecute() override;
    bool finishQTF() override;

    // Raises "OTG_ERROR" with "ErrorType" set to the given text.
    void generateErrorMessage(const char* errorType);
    // Raises "OTG_EVENT" ("MsgType" "OTG_GOAL_REACHED").
    void generateGoalReachedMessage();

    // Text of a library result value ("UNKNOWNSTATE" for unknown values).
    static const char* resultText(int result);

private:
    CLM_BaseOTG_Data* data() const;
    // Text of "otgState" ("UNKNOWNSTATE" when it has no storage).
    const char* stateText() const;
};
