/*
 * Each signal keeps rowCapacity times count doubles as a ring. collectRow writes the ring in place
 * at m_next, and value reads it back oldest first. The adapter ties one recorder to a name, a
 * description callback and a file counter. setRowCapacity, reached through installDFEsToRecorder,
 * must run before collecting, because it resets every buffer and drops the kept rows. writeRec
 * turns the kept rows into column-major arrays for matio and can then clear them. The output
 * directory and the count of live adapters are shared by the whole process.
 */
#include "REC_LarkspanDFEAdapter.h"

#include <matio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "LKPrimitiveDatatypes.h"
#include "OsServices.h"

namespace {
std::string g_outputDirectory = ".";
int g_liveAdapters = 0;

// A null pointer, such as a channel without storage, gives NaN. memcpy reads the value whatever
// its alignment, and any type other than REC_TYPE_INT is read as a double.
double readValue(int type, const void* p) {
    if (p == nullptr) return std::numeric_limits<double>::quiet_NaN();
    if (type == REC_TYPE_INT) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<double>(v);
    }
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool writeDoubles(mat_t* mat, const char* name, double* colMajor, std::size_t rows, std::size_t cols) {
    size_t dims[2] = {rows, cols};
    // With MAT_F_DONT_COPY_DATA the variable points into the caller's buffer, so that buffer must
    // outlive the write, and freeing the variable leaves the buffer alone.
    matvar_t* var = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, colMajor, MAT_F_DONT_COPY_DATA);
    if (!var) return false;
    const bool ok = Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE) == 0;
    Mat_VarFree(var);
    return ok;
}

bool writeText(mat_t* mat, const char* name, const char* text) {
    // The text becomes a 1 by length char array, so an empty text gives 1 by 0.
    size_t dims[2] = {1, std::strlen(text)};
    matvar_t* var = Mat_VarCreate(name, MAT_C_CHAR, MAT_T_UTF8, 2, dims, const_cast<char*>(text),
                                  MAT_F_DONT_COPY_DATA);
    if (!var) return false;
    const bool ok = Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE) == 0;
    Mat_VarFree(var);
    return ok;
}
}  // namespace

// ---- REC_Recorder ----

int REC_Recorder::install(const char* name, int type, const void* address, const CLKPrimitiveDatatype* channel,
                          int count, const char* unit) {
    // Every check runs before anything is built, so a rejected install leaves the signal list
    // unchanged.
    if (name == nullptr || name[0] == '\0' || count < 1 || (address == nullptr && channel == nullptr) ||
        (type != REC_TYPE_INT && type != REC_TYPE_DOUBLE))
        return -1;
    Signal s;
    s.name = name;
    s.type = type;
    s.address = address;
    s.channel = channel;
    s.count = count;
    s.unit = unit ? unit : "";
    // The buffer is sized for the current capacity; a later setRowCapacity resizes it together
    // with all the others.
    s.rows.assign(static_cast<std::size_t>(m_rowCapacity) * static_cast<std::size_t>(count), 0.0);
    m_signals.push_back(std::move(s));
    return 0;
}

void REC_Recorder::setRowCapacity(int rows) {
    // A negative or zero value leaves no rows kept, and collectRow then does nothing.
    m_rowCapacity = rows > 0 ? rows : 0;
    for (Signal& s : m_signals)
        s.rows.assign(static_cast<std::size_t>(m_rowCapacity) * static_cast<std::size_t>(s.count), 0.0);
    clearRows();
}

void REC_Recorder::clearRows() {
    m_next = 0;
    m_filled = 0;
}

void REC_Recorder::collectRow() {
    if (m_rowCapacity < 1) return;
    for (Signal& s : m_signals) {
        // The row starts at m_next times count, so with count 3 and m_next 2 it starts at offset
        // 6.
        double* row = s.rows.data() + static_cast<std::size_t>(m_next) * static_cast<std::size_t>(s.count);
        if (s.channel) {
            // A channel signal fills only element 0 and is read through the channel at every row.
            row[0] = readValue(s.type, s.channel->getRef());
            continue;
        }
        // Elements are read as packed consecutive values of the signal's type.
        const std::size_t stride = s.type == REC_TYPE_INT ? sizeof(int32_t) : sizeof(double);
        const char* p = static_cast<const char*>(s.address);
        for (int e = 0; e < s.count; ++e) row[e] = readValue(s.type, p + stride * static_cast<std::size_t>(e));
    }
    // With capacity 3, four collects leave m_next at 1, m_filled at 3 and m_collected at 4.
    m_next = (m_next + 1) % m_rowCapacity;
    if (m_filled < m_rowCapacity) ++m_filled;
    ++m_collected;
}

double REC_Recorder::value(std::size_t i, int r, int e) const {
    const Signal& s = m_signals[i];
    // Until the ring is full the oldest row is slot 0; after that it is slot m_next, the next one
    // to be overwritten. With capacity 3 after four collects, first is 1, r 0 maps to slot 1 and r
    // 2 maps to slot 0, the newest row.
    const int first = m_filled < m_rowCapacity ? 0 : m_next;  // oldest row kept
    // This needs a capacity above zero, and r must be below rowCount.
    const int slot = (first + r) % m_rowCapacity;
    return s.rows[static_cast<std::size_t>(slot) * static_cast<std::size_t>(s.count) + static_cast<std::size_t>(e)];
}

// ---- REC_LarkspanDFEAdapter ----

REC_LarkspanDFEAdapter::REC_LarkspanDFEAdapter(const char* name, int64_t context)
    : m_name(name ? name : ""),
      m_context(context),
      m_pManager(nullptr),
      m_callback(nullptr),
      m_callbackContext(nullptr),
      m_correctCalls(0),
      m_writeCount(0) {
    m_description[0] = '\0';
    ++g_liveAdapters;
}

REC_LarkspanDFEAdapter::~REC_LarkspanDFEAdapter() { --g_liveAdapters; }

int REC_LarkspanDFEAdapter::installDFEsToRecorder(ILKDFEManager* manager, int rows) {
    m_pManager = manager;
    // Any rows already collected are dropped here.
    m_recorder.setRowCapacity(rows);
    return 0;
}

int REC_LarkspanDFEAdapter::addCWriteDescriptionCallback(REC_DescriptionCallback callback, void* context) {
    m_callback = callback;
    m_callbackContext = context;
    return 0;
}

int REC_LarkspanDFEAdapter::correctTargetAdressesToDFE() {
    ++m_correctCalls;
    return 0;
}

int REC_LarkspanDFEAdapter::collect(bool enabled) {
    if (enabled) m_recorder.collectRow();
    return 0;
}

int REC_LarkspanDFEAdapter::writeRec(bool keepRows) {
    char file[512];
    // For example, directory ".", name "Eng" and write count 3 give "./TraceEng_0003.mat". The
    // counter advances even when the write then fails.
    std::snprintf(file, sizeof file, "%s/Trace%s_%04d.mat", g_outputDirectory.c_str(), m_name.c_str(),
                  m_writeCount);
    ++m_writeCount;
    m_lastFile = file;

    // The description is cleared at every write, so lastDescription never shows text from an
    // earlier write.
    m_description[0] = '\0';
    if (m_callback) {
        // The callback must stay inside the buffer; the last byte is ours.
        m_callback(m_description, REC_Recorder::kDescriptionSize - 1, m_callbackContext);
        m_description[REC_Recorder::kDescriptionSize - 1] = '\0';
    }

    mat_t* mat = Mat_CreateVer(file, nullptr, MAT_FT_MAT5);
    bool ok = mat != nullptr;
    if (ok) {
        const int rows = m_recorder.rowCount();
        std::vector<double> data;
        // Writing stops at the first variable that fails, so any later signals are left out of the
        // file.
        for (std::size_t i = 0; i < m_recorder.signalCount() && ok; ++i) {
            const REC_Recorder::Signal& s = m_recorder.signal(i);
            data.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(s.count), 0.0);
            for (int r = 0; r < rows; ++r)
                for (int e = 0; e < s.count; ++e)
                    data[static_cast<std::size_t>(e) * rows + r] = m_recorder.value(i, r, e);
            ok = writeDoubles(mat, s.name.c_str(), data.data(), static_cast<std::size_t>(rows),
                              static_cast<std::size_t>(s.count));
        }
        // TraceDescription is written whenever a callback is set, even if it produced empty text.
        if (ok && m_callback) ok = writeText(mat, "TraceDescription", m_description);
        if (Mat_Close(mat) != 0) ok = false;
    }
    if (!ok) os_logmsg(2, "REC_LarkspanDFEAdapter: could not write trace file %s", file);
    // The rows are cleared whether or not the write succeeded.
    if (!keepRows) m_recorder.clearRows();
    return ok ? 0 : -1;
}

void REC_LarkspanDFEAdapter::setOutputDirectory(const char* directory) {
    // A null or empty directory falls back to ".".
    g_outputDirectory = (directory && directory[0]) ? directory : ".";
}

const std::string& REC_LarkspanDFEAdapter::outputDirectory() { return g_outputDirectory; }

int REC_LarkspanDFEAdapter::liveCount() { return g_liveAdapters; }

// ---- installation ----

int REC_installSignal(REC_Recorder* recorder, const char* name, int type, const void* address, const char* unit) {
    if (!recorder || !address) return -1;
    return recorder->install(name, type, address, nullptr, 1, unit);
}

int REC_installSignalVector(REC_Recorder* recorder, const char* name, int type, const void* address, int count,
                            const char* unit) {
    if (!recorder || !address) return -1;
    return recorder->install(name, type, address, nullptr, count, unit);
}

int REC_installSignalDFE(REC_Recorder* recorder, const char* name, int type, const CLKPrimitiveDatatype* channel,
                         const char* unit) {
    if (!recorder || !channel) return -1;
    return recorder->install(name, type, nullptr, channel, 1, unit);
}
