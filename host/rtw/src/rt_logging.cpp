/*
 * Keeps logged signal values in a heap ring of the last maxRows rows and writes them to a MAT file
 * through matio. rt_StartDataLogging sums the element counts of the RTWLogInfo signal list into a
 * row width and allocates the ring. Each rt_UpdateTXYLogVars call copies one row into slot
 * rowsSeen % maxRows, but only on every decimation-th step. rt_StopDataLogging unrolls the ring
 * oldest-first into column-major matrices, writes them and frees the recording. Calls must come as
 * Start, any number of Updates, then Stop; a new Start discards an unfinished recording.
 */
#include "rt_logging.h"

#include <matio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// The rows recorded so far, kept as a ring of the last maxRows rows.
struct RTLogData {
    int maxRows;
    int decimation;
    int width;          // values per row
    // rowsSeen keeps counting past maxRows. Its remainder picks the next slot, and rowsSeen -
    // maxRows gives the oldest row still kept.
    int64_t rowsSeen;   // rows offered since the start (after decimation)
    int64_t stepCount;  // steps seen, for the decimation
    double* rows;       // maxRows * width, row-major
    bool logTime;
    double* times;      // maxRows, when logTime
};

void rtliSetLogMaxRows(RTWLogInfo* li, int rows) { li->maxRows = rows; }
void rtliSetLogDecimation(RTWLogInfo* li, int decimation) { li->decimation = decimation; }
// snprintf truncates to the field size and writes a terminating zero. A null pointer gives an
// empty text.
void rtliSetLogVarNameModifier(RTWLogInfo* li, const char* prefix) {
    std::snprintf(li->prefix, sizeof li->prefix, "%s", prefix ? prefix : "");
}
void rtliSetLogY(RTWLogInfo* li, const char* name) {
    std::snprintf(li->outputName, sizeof li->outputName, "%s", name ? name : "");
}
void rtliSetLogT(RTWLogInfo* li, const char* name) {
    std::snprintf(li->timeName, sizeof li->timeName, "%s", name ? name : "");
}

// It sets li->data to null, so a second call, or Stop after a failed Start, finds nothing to free.
static void releaseData(RTWLogInfo* li) {
    if (!li->data) return;
    delete[] li->data->rows;
    delete[] li->data->times;
    delete li->data;
    li->data = nullptr;
}

// finalTime and stepSize are not used. *errorStatus is written only on failure.
const char* rt_StartDataLogging(RTWLogInfo* li, double, double, const char** errorStatus) {
    const char* err = nullptr;
    if (!li) err = "rt_StartDataLogging: no logging record";
    else if (li->maxRows < 1 || li->decimation < 1) err = "rt_StartDataLogging: rows and decimation must be positive";
    int width = 0;
    if (!err) {
        // Width is the sum of element counts. For example, signals of 3 and 1 elements give rows
        // of 4 doubles.
        for (int i = 0; i < li->numSignals; ++i) width += li->signals[i].count;
        if (width <= 0) err = "rt_StartDataLogging: no signals to log";
    }
    if (!err) {
        // A recording already in progress is freed before the new one is allocated, so its rows
        // are lost even if the allocation below fails.
        releaseData(li);
        const std::size_t cells = static_cast<std::size_t>(li->maxRows) * static_cast<std::size_t>(width);
        const bool logTime = li->timeName[0] != '\0';
        // Value-initialisation zeroes the counters and leaves times null when no time is logged.
        // The cleanup below can therefore delete[] both pointers unconditionally.
        auto* d = new (std::nothrow) RTLogData{};
        if (d) {
            d->rows = new (std::nothrow) double[cells];
            d->logTime = logTime;
            if (logTime) d->times = new (std::nothrow) double[li->maxRows];
        }
        // Any partial allocation is undone, and li->data stays null.
        if (!d || !d->rows || (logTime && !d->times)) {
            if (d) {
                delete[] d->rows;
                delete[] d->times;
                delete d;
            }
            err = "rt_StartDataLogging: memory allocation error";
        } else {
            d->maxRows = li->maxRows;
            d->decimation = li->decimation;
            d->width = width;
            li->data = d;
        }
    }
    if (errorStatus && err) *errorStatus = err;
    return err;
}

const char* rt_UpdateTXYLogVars(RTWLogInfo* li, const double* time) {
    if (!li || !li->data) return "rt_UpdateTXYLogVars: logging not started";
    RTLogData* d = li->data;
    // The test happens before the increment, so steps 0, d, 2d and so on are recorded. With
    // decimation 3 those are steps 0, 3 and 6.
    const bool take = d->stepCount % d->decimation == 0;
    ++d->stepCount;
    if (!take) return nullptr;
    // With maxRows 3, rows 0 to 4 land in slots 0, 1, 2, 0, 1. The newest row overwrites the
    // oldest.
    const int64_t slot = d->rowsSeen % d->maxRows;
    double* row = d->rows + slot * d->width;
    for (int i = 0; i < li->numSignals; ++i) {
        const RTLogSignal& s = li->signals[i];
        const unsigned char* base = static_cast<const unsigned char*>(s.address);
        for (int k = 0; k < s.count; ++k) {
            // Signals may sit at unaligned offsets of a packed buffer.
            if (s.isInt32) {
                int32_t v;
                // The stride follows the element type: 4 bytes for int32 and 8 for double.
                std::memcpy(&v, base + 4 * k, 4);
                *row++ = static_cast<double>(v);
            } else {
                double v;
                std::memcpy(&v, base + 8 * k, 8);
                *row++ = v;
            }
        }
    }
    // A null time pointer logs 0.
    if (d->logTime) d->times[slot] = time ? *time : 0.0;
    ++d->rowsSeen;
    return nullptr;
}

static bool writeMatrix(mat_t* mat, const std::string& name, const double* colMajor, std::size_t rows,
                        std::size_t cols) {
    size_t dims[2] = {rows, cols};
    // MAT_F_DONT_COPY_DATA makes matio use the caller's buffer without copying it, and Mat_VarFree
    // leaves it allocated. The buffer must outlive the write.
    matvar_t* var = Mat_VarCreate(name.c_str(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                                  const_cast<double*>(colMajor), MAT_F_DONT_COPY_DATA);
    if (!var) return false;
    const bool ok = Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE) == 0;
    Mat_VarFree(var);
    return ok;
}

bool rt_StopDataLogging(const char* fileName, RTWLogInfo* li) {
    if (!li || !li->data) return false;
    RTLogData* d = li->data;
    bool ok = true;
    if (fileName) {
        // Kept rows are n = min(rowsSeen, maxRows). For example, rowsSeen 5 and maxRows 3 give n 3
        // and first 2, read from slots 2, 0, 1.
        const int64_t n = d->rowsSeen < d->maxRows ? d->rowsSeen : d->maxRows;
        const int64_t first = d->rowsSeen - n;  // oldest row kept
        // The extra element keeps the allocation size above zero when no rows were recorded.
        double* y = new (std::nothrow) double[static_cast<std::size_t>(n) * d->width + 1];
        double* t = d->logTime ? new (std::nothrow) double[static_cast<std::size_t>(n) + 1] : nullptr;
        mat_t* mat = y ? Mat_CreateVer(fileName, nullptr, MAT_FT_MAT5) : nullptr;
        // The result is false when the file could not be created or a buffer allocation failed.
        // Nothing is then written.
        ok = mat != nullptr && (!d->logTime || t);
        if (ok) {
            for (int64_t r = 0; r < n; ++r) {
                const int64_t slot = (first + r) % d->maxRows;
                // This transposes row-major ring rows into the column-major layout MAT expects:
                // y[c * n + r].
                for (int c = 0; c < d->width; ++c) y[c * n + r] = d->rows[slot * d->width + c];
                if (t) t[r] = d->times[slot];
            }
            const std::string prefix(li->prefix);
            // writeMatrix is called before "&& ok", so the time matrix is still attempted after a
            // failed output write.
            if (li->outputName[0]) ok = writeMatrix(mat, prefix + li->outputName, y, n, d->width) && ok;
            if (t) ok = writeMatrix(mat, prefix + li->timeName, t, n, 1) && ok;
        }
        // A failing close also makes the result false.
        if (mat && Mat_Close(mat) != 0) ok = false;
        delete[] y;
        delete[] t;
    }
    // The recording is freed on every path, including a null file name that discards it.
    releaseData(li);
    return ok;
}
