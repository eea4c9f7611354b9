#pragma once
// The host's trace recorder as the kernel-build modules use it.
//
// A REC_LarkspanDFEAdapter (reference-counted, held through TPointer) owns one
// REC_Recorder. Signals are installed once (scalars, vectors, or data-flow
// channels whose bound value is read); every collect(true) stores one row of
// all signals into fixed buffers prepared at installation (a ring of the last
// `rows` rows), so collecting allocates nothing. writeRec writes the kept rows
// oldest first to a Level 5 MAT file: one variable per signal in installation
// order (rows x elements, doubles), then "TraceDescription" (the text of the
// description callback, when one was added).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RefCount.h"

class ILKDFEManager;
class CLKPrimitiveDatatype;

// Signal types: 7 a double, 4 a 32-bit int.
enum { REC_TYPE_INT = 4, REC_TYPE_DOUBLE = 7 };

// Writes the trace description into buffer (at most size bytes, terminated).
typedef void (*REC_DescriptionCallback)(char* buffer, int size, void* context);

class REC_Recorder {
public:
    static constexpr int kDescriptionSize = 1024;

    struct Signal {
        std::string name;
        int type;
        const void* address;                 // null for a channel signal
        const CLKPrimitiveDatatype* channel; // read through its bound storage
        int count;
        std::string unit;
        std::vector<double> rows;            // rowCapacity x count, ring
    };

    REC_Recorder() : m_rowCapacity(0), m_next(0), m_filled(0), m_collected(0) {}

    // 0 on success, -1 for a bad argument (nothing installed).
    int install(const char* name, int type, const void* address, const CLKPrimitiveDatatype* channel, int count,
                const char* unit);
    // Sets the number of rows kept (prepares every signal's buffer); drops rows.
    void setRowCapacity(int rows);
    // Stores one row (nothing when no row is kept).
    void collectRow();
    void clearRows();

    int rowCapacity() const { return m_rowCapacity; }
    int rowCount() const { return m_filled; }
    int64_t collected() const { return m_collected; }
    std::size_t signalCount() const { return m_signals.size(); }
    const Signal& signal(std::size_t i) const { return m_signals[i]; }
    // Value of row r (0 the oldest kept) and element e of signal i.
    double value(std::size_t i, int r, int e) const;

private:
    std::vector<Signal> m_signals;
    int m_rowCapacity;
    int m_next;
    int m_filled;
    int64_t m_collected;
};

class REC_LarkspanDFEAdapter : public CRefCount {
public:
    REC_LarkspanDFEAdapter(const char* name, int64_t context);
    ~REC_LarkspanDFEAdapter() override;

    // Takes the data-flow manager and the number of rows to keep.
    int installDFEsToRecorder(ILKDFEManager* manager, int rows);
    int addCWriteDescriptionCallback(REC_DescriptionCallback callback, void* context);
    REC_Recorder* getRecorder() { return &m_recorder; }
    const REC_Recorder* getRecorder() const { return &m_recorder; }
    // Channel signals are read through the channel at every row, so a
    // re-bound channel is always followed; counted only.
    int correctTargetAdressesToDFE();
    // One row when enabled.
    int collect(bool enabled);
    // Writes the kept rows to the next file; keepRows false empties the rows
    // afterwards. 0 on success, -1 when the file could not be written.
    int writeRec(bool keepRows);

    const char* getName() const { return m_name.c_str(); }
    int64_t getContext() const { return m_context; }
    ILKDFEManager* getDFEManager() const { return m_pManager; }
    int correctCalls() const { return m_correctCalls; }
    int writeCount() const { return m_writeCount; }
    const std::string& lastFileName() const { return m_lastFile; }
    // Text the description callback produced at the last write.
    const char* lastDescription() const { return m_description; }

    // Folder the traces are written to (default "."), for every adapter.
    static void setOutputDirectory(const char* directory);
    static const std::string& outputDirectory();
    // Adapters alive in the process (tests check creation and release).
    static int liveCount();

private:
    std::string m_name;
    int64_t m_context;
    ILKDFEManager* m_pManager;
    REC_Recorder m_recorder;
    REC_DescriptionCallback m_callback;
    void* m_callbackContext;
    int m_correctCalls;
    int m_writeCount;
    std::string m_lastFile;
    char m_description[REC_Recorder::kDescriptionSize];
};

// Installs a scalar of the given type read from address. 0 on success.
int REC_installSignal(REC_Recorder* recorder, const char* name, int type, const void* address, const char* unit);
// Installs count consecutive values of the given type from address.
int REC_installSignalVector(REC_Recorder* recorder, const char* name, int type, const void* address, int count,
                            const char* unit);
// Installs a scalar data-flow channel: each row holds its bound value (NaN
// while it has no storage).
int REC_installSignalDFE(REC_Recorder* recorder, const char* name, int type, const CLKPrimitiveDatatype* channel,
                         const char* unit);
