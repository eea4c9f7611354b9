// Trace recording (kernel build) and debug dumps (both builds) of the data
// element.
#include <cstdio>
#include <cstring>

#include "LMBaseOTGData.h"
#include "OsServices.h"

namespace {
// A dump line: fields of at most 23 characters appended while the line stays
// within 255 characters; a field that would pass that is left out.
constexpr int kLineSize = 256;
// snprintf cuts a formatted value to 23 characters plus the terminator.
constexpr int kFieldSize = 24;

void appendField(char* line, int& length, const char* field) {
    const int n = static_cast<int>(std::strlen(field));
    // A field that does not fit is dropped whole. Every field has at most 23 characters, so the
    // line stays within 255 characters and always ends in a terminator.
    if (length + n > kLineSize - 1) return;
    std::memcpy(line + length, field, static_cast<std::size_t>(n));
    length += n;
    line[length] = '\0';
}

// One dump line at level 4: the label, then one field per value.
template <class T, class Format>
void logArray(ILogger* logger, const char* label, const T* values, int count, Format format) {
    // Formatting is skipped entirely when level 4 is off.
    if (!logger->IsEnabled(4)) return;
    char line[kLineSize];
    int length = 0;
    line[0] = '\0';
    // Null values produce a line with the label alone.
    for (int i = 0; values != nullptr && i < count; ++i) {
        char field[kFieldSize];
        format(field, values[i]);
        appendField(line, length, field);
    }
    logger->LogMessage(4, "%s %s", label, line);
}

// A null vector yields null elements and dimension 0, so its dump line shows just the label.
template <class T>
const T* elements(const TrajVector<T>* v) {
    return v != nullptr ? v->Elements : nullptr;
}

template <class T>
int dimension(const TrajVector<T>* v) {
    return v != nullptr ? static_cast<int>(v->Dimension) : 0;
}
}  // namespace

void CLM_BaseOTG_Data::array2LogMsg(const char* label, const double* values, int count) const {
    // Each value takes at least 9 characters with 4 decimals, plus a space. With at most 23
    // characters per field, about 25 values fit on one line.
    logArray(m_pLogger, label, values, count, [](char* field, double v) {
        std::snprintf(field, kFieldSize, "%9.4f ", v);
    });
}

void CLM_BaseOTG_Data::array2LogMsg(const char* label, const bool* values, int count) const {
    logArray(m_pLogger, label, values, count, [](char* field, bool v) {
        std::snprintf(field, kFieldSize, "%i ", v ? 1 : 0);
    });
}

// Dumps only the position records, and does nothing if either record is missing.
void CLM_BaseOTG_Data::printNewData() const {
    const TrajPositionInputParameters* in = m_pPosInput;
    const TrajPositionOutputParameters* out = m_pPosOutput;
    if (in == nullptr || out == nullptr) return;
    array2LogMsg("Target Pos:    ", elements(in->DestPos), dimension(in->DestPos));
    array2LogMsg("Current Pos:    ", elements(in->CurrentPos), dimension(in->CurrentPos));
    array2LogMsg("NewPos:    ", elements(out->NewPos), dimension(out->NewPos));
    array2LogMsg("NewVel:    ", elements(out->NewVel), dimension(out->NewVel));
    array2LogMsg("NewAcc:    ", elements(out->NewAcc), dimension(out->NewAcc));
    array2LogMsg("PositionMax:", elements(in->PositionMax), dimension(in->PositionMax));
    array2LogMsg("PositionMin:", elements(in->PositionMin), dimension(in->PositionMin));
}

// Each record is checked on its own, so the dump lists whatever parts exist.
void CLM_BaseOTG_Data::printCurrentData() const {
    const TrajPositionInputParameters* in = m_pPosInput;
    const TrajPositionOutputParameters* out = m_pPosOutput;
    const TrajVelocityInputParameters* vin = m_pVelInput;
    const TrajVelocityOutputParameters* vout = m_pVelOutput;
    if (in != nullptr) {
        array2LogMsg("CurrentPos:", elements(in->CurrentPos), dimension(in->CurrentPos));
        array2LogMsg("CurrentVel:", elements(in->CurrentVel), dimension(in->CurrentVel));
        array2LogMsg("CurrentAcc:", elements(in->CurrentAcc), dimension(in->CurrentAcc));
        array2LogMsg("DestPos:", elements(in->DestPos), dimension(in->DestPos));
        array2LogMsg("DestVel:", elements(in->DestVel), dimension(in->DestVel));
        array2LogMsg("MaxVel:", elements(in->MaxVel), dimension(in->MaxVel));
        array2LogMsg("MaxAcc:", elements(in->MaxAcc), dimension(in->MaxAcc));
        array2LogMsg("MaxJerk:", elements(in->MaxJerk), dimension(in->MaxJerk));
        array2LogMsg("Selection:", elements(in->Selection), dimension(in->Selection));
    }
    if (out != nullptr) {
        array2LogMsg("MaxPosExtrema:", elements(out->MaxPosExtrema), dimension(out->MaxPosExtrema));
        array2LogMsg("MinPosExtrema:", elements(out->MinPosExtrema), dimension(out->MinPosExtrema));
        array2LogMsg("MaxExtremaTimesVector:", elements(out->MaxExtremaTimesVector),
                     dimension(out->MaxExtremaTimesVector));
        array2LogMsg("MinExtremaTimesVector:", elements(out->MinExtremaTimesVector),
                     dimension(out->MinExtremaTimesVector));
    }
    if (vout != nullptr) {
        array2LogMsg("vel MaxPosExtrema:", elements(vout->MaxPosExtrema), dimension(vout->MaxPosExtrema));
        array2LogMsg("vel MinPosExtrema:", elements(vout->MinPosExtrema), dimension(vout->MinPosExtrema));
        array2LogMsg("vel MaxExtremaTimesVector:", elements(vout->MaxExtremaTimesVector),
                     dimension(vout->MaxExtremaTimesVector));
        array2LogMsg("vel MinExtremaTimesVector:", elements(vout->MinExtremaTimesVector),
                     dimension(vout->MinExtremaTimesVector));
    }
    // These two lines go straight to os_logmsg at level 5, outside the logger's level-4 check.
    os_logmsg(5, "PositionControl: SyncBehave: %i FinBehave: %i CalcExtrema: %i FallBackStrat: %i",
              static_cast<int>(m_posFlags.SyncBehave), m_posFlags.FinBehave, m_posFlags.CalcExtrema ? 1 : 0,
              m_posFlags.FallBackStrat ? 1 : 0);
    os_logmsg(5, "VelocityControlMode SyncBehave: %i CalcExtrema: %i", static_cast<int>(m_velFlags.SyncBehave),
              m_velFlags.CalcExtrema ? 1 : 0);
    if (in != nullptr) {
        array2LogMsg("PositionMax:", elements(in->PositionMax), dimension(in->PositionMax));
        array2LogMsg("PositionMin:", elements(in->PositionMin), dimension(in->PositionMin));
    }
    if (vin != nullptr) {
        array2LogMsg("PositionMax:", elements(vin->PositionMax), dimension(vin->PositionMax));
        array2LogMsg("PositionMin:", elements(vin->PositionMin), dimension(vin->PositionMin));
    }
}

// This static trampoline receives the instance registered with the recorder, and ignores a null
// context.
void CLM_BaseOTG_Data::writeDescriptionCallback(char* buffer, int size, void* context) {
    if (context == nullptr) return;
    static_cast<const CLM_BaseOTG_Data*>(context)->writeDescriptionCallbackInst(buffer, size);
}

// Writes "name=value;\n" lines. Example with size 40: the first line has 37 characters, so length
// becomes 37. The second call writes 2 characters but reports more, so length is capped at 39, and
// left = 1 then stops the loop.
void CLM_BaseOTG_Data::writeDescriptionCallbackInst(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    struct Line {
        const char* name;
        double value;
    };
    const Line lines[3] = {{"MinimumSynchronizationTime", m_MinimumSynchronizationTime},
                           {"TimeOutZeroSpeed", m_TimeOutZeroSpeed},
                           {"SampleRate", m_cycleTime}};
    // Each line is appended behind the text so far. The offset never passes
    // the last byte: a formatter that reports the untruncated length must not
    // move the next line (or the size left) past the buffer.
    int length = 0;
    for (const Line& line : lines) {
        const int left = size - length;
        if (left <= 1) break;
        const int written = os_snprintf(buffer + length, static_cast<std::size_t>(left), "%s=%f;\n", line.name,
                                        line.value);
        if (written <= 0) break;
        // The cap keeps length at most size - 1, where the terminator written by the formatter
        // lies.
        length += written < left - 1 ? written : left - 1;
    }
}

#ifdef LM_KERNEL_BUILD

// Recording needs trace bit 1, at least one row, and the internal and position buffers. Signals
// are registered by address, so the values are read each time a row is collected.
void CLM_BaseOTG_Data::installTraceRecorder() {
    if ((m_debugFlags & 1) == 0 || m_numTraceRows < 1 || m_pInternalDofCur == nullptr || m_pPosInput == nullptr ||
        m_pPosOutput == nullptr)
        return;
    m_pRecorder = new REC_LarkspanDFEAdapter("BaseOTG", m_recorderContext);
    if (m_pRecorder.get() == nullptr) return;
    // The DFEs are installed before the description callback and the signals are added.
    m_pRecorder->installDFEsToRecorder(m_pDFEManager, m_numTraceRows);
    m_pRecorder->addCWriteDescriptionCallback(&CLM_BaseOTG_Data::writeDescriptionCallback, this);
    REC_Recorder* rec = m_pRecorder->getRecorder();
    const int n = m_nDOF;
    REC_installSignalVector(rec, "InternalDofCur", 7, m_pInternalDofCur, n, "");
    REC_installSignalVector(rec, "InternalDofSpeedCmd", 7, m_pInternalDofSpeedCmd, n, "");
    REC_installSignalVector(rec, "InternalDofSpeedTgt", 7, m_pInternalDofSpeedTgt, n, "");
    REC_installSignalVector(rec, "InternalDofTgt", 7, m_pInternalDofTgt, n, "");
    REC_installSignal(rec, "OTGPlanningState", 4, &m_OTGPlanningState, "");
    REC_installSignalVector(rec, "InternalDofCmd", 7, m_pInternalDofCmd, n, "");
    REC_installSignal(rec, "TimeOutForZeroSpeed", 7, &m_zeroSpeedTime, "");
    // The channel's bound value, wherever the channel is connected; not the
    // bytes of the channel object.
    REC_installSignalDFE(rec, "OverrideCmd", 7, &m_OverrideCmd, "");
    REC_installSignal(rec, "overrideCalc", 7, &m_overrideCalc, "");
    // These addresses lie inside the library records, so the records must outlive the recorder.
    REC_installSignal(rec, "overrideOTG", 7, &m_pPosInput->OverrideValue, "");
    REC_installSignal(rec, "overrideCurrentOTGOverride", 7, &m_pPosOutput->AppliedOverride, "");
}

// Redirects the DFE-bound signals, such as OverrideCmd, to the current targets of their channels.
void CLM_BaseOTG_Data::correctTraceAddresses() {
    if ((m_debugFlags & 1) != 0 && m_pRecorder.get() != nullptr) m_pRecorder->correctTargetAdressesToDFE();
}

void CLM_BaseOTG_Data::collectTraceRow() {
    // Each call takes one row; both execute cycles call this.
    if ((m_debugFlags & 1) != 0 && m_pRecorder.get() != nullptr) m_pRecorder->collect(true);
}

bool CLM_BaseOTG_Data::finishQTF() {
    // The trace is written only after an error has set m_writeOnFinish. The result is always true.
    if ((m_debugFlags & 1) != 0 && m_pRecorder.get() != nullptr && m_writeOnFinish) m_pRecorder->writeRec(false);
    return true;
}

#else

// Without the kernel build the recorder functions do nothing, and finishQTF still reports success.
void CLM_BaseOTG_Data::installTraceRecorder() {}
void CLM_BaseOTG_Data::correctTraceAddresses() {}
void CLM_BaseOTG_Data::collectTraceRow() {}
bool CLM_BaseOTG_Data::finishQTF() { return true; }

#endif
