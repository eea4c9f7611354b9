#pragma once
// CMessage: the host's message of named, typed parameters in one flat buffer.
//
// Buffer: 32-bit header words (0 end offset, 4 parameter count, 8 cursor
// offset, 12 cursor index, 16 status word, 20 and 24 reserved), parameters
// from offset 28. A parameter: 16-bit flags (top bit: named; low byte: value
// type), 16 reserved bits, 32-bit value size, a 48-byte name field when
// named, then the value. Names are compared over at most 48 characters.
//
// A buffer received from outside is checked once (checkFormat) before any
// look-up: a malformed message answers no look-up and says why.
#include <cstdint>
#include <string>

class CMessage {
public:
    static constexpr int kHeaderSize = 28;
    static constexpr int kParamHeaderSize = 8;
    static constexpr int kNameSize = 48;
    static constexpr uint16_t kNamedFlag = 0x8000;

    enum EParamType {
        PT_NONE = 0,
        PT_INT = 1,           // int32
        PT_DOUBLE = 2,        // double
        PT_STRING = 3,        // characters and a terminating zero
        PT_DOUBLE_ARRAY = 4,  // n doubles
        PT_TIMESTAMP = 5      // int64 nanoseconds since the epoch
    };

    // Outcome of the format check.
    enum EFormat {
        FMT_OK = 0,
        FMT_BAD_HEADER,               // buffer shorter than the header, or end offset outside it
        FMT_PARAM_TRUNCATED,          // a parameter's header, name or value runs past the end offset
        FMT_BAD_VALUE_SIZE,           // value size does not fit its type
        FMT_UNTERMINATED_STRING,      // string value without terminating zero
        FMT_BAD_CURSOR,               // cursor not on a parameter boundary
        FMT_NO_FIRST_PARAM,           // request without any parameter
        FMT_FIRST_PARAM_NOT_STRING    // request whose first parameter is not a string
    };
    static const char* formatText(int format);

    // Reader return codes (0 = success).
    enum EReadResult { READ_OK = 0, READ_NO_PARAM = 1, READ_WRONG_TYPE = 2, READ_BAD_VALUE = 3,
                       READ_TRUNCATED = 4 };

    // A view of one parameter of a message (valid until the message changes).
    class CMessageParamHeader {
    public:
        CMessageParamHeader() : m_pMsg(nullptr), m_offset(0) {}
        bool isValid() const { return m_pMsg != nullptr; }
        bool hasName() const;
        int getType() const;
        int getValueSize() const;
        uint32_t getOffset() const { return m_offset; }
        // Copies the name (at most 48 characters) terminated into buf.
        void getName(char* buf, int size) const;

        // 0 on success; the value is left untouched otherwise.
        int readInt(int& value) const;
        // Reads a double, or an int widened to double.
        int readDouble(double& value) const;
        // count: capacity in, number of elements stored out (may be lowered).
        int readDoubleArray(double* values, int& count) const;
        // size: capacity in, characters stored (without terminator) out; a
        // text longer than the buffer is cut, terminated and reported as 4.
        int readString(char* buf, int& size) const;
        int readString(std::string& value) const;
        int readTimeStamp(int64_t& nanoseconds) const;

    private:
        friend class CMessage;
        CMessageParamHeader(const CMessage* msg, uint32_t offset) : m_pMsg(msg), m_offset(offset) {}
        const unsigned char* value(int& type, uint32_t& size) const;
        const CMessage* m_pMsg;
        uint32_t m_offset;
    };

    // An empty message with a buffer of capacity bytes (allocated once).
    explicit CMessage(int capacity = 4096);
    // A message holding a copy of size raw bytes, checked with checkFormat.
    CMessage(const void* data, int size);
    ~CMessage();
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;

    // Writers: 0 on success, -1 when the parameter does not fit (nothing is
    // added) or the message is malformed. Names longer than 48 are cut.
    int addString(const char* name, const char* value);
    int addString(const char* value);
    int addInt(const char* name, int value);
    int addDouble(const char* name, double value);
    int addDoubleArray(const char* name, const double* values, int count);
    int addCurrentTimeStamp(const char* name);
    // Empties the message: no parameters, cursor on the first, status 1.
    void clear();

    // Look-up by name from the cursor to the end, then from the first
    // parameter up to where it began. A hit moves the cursor to the
    // parameter; a miss leaves the cursor on the first parameter. An invalid
    // view when absent or when the message is malformed.
    CMessageParamHeader findParam(const char* name);
    // The parameter under the cursor (invalid at the end or when malformed).
    CMessageParamHeader getCurrentParam() const;
    // The parameter with this index (from 0), without moving the cursor;
    // invalid beyond the last one or when malformed.
    CMessageParamHeader getParam(int index) const;
    // Puts the cursor back on the first parameter when its index is above 0.
    void moveToFirstParam();
    // Request name: the string value of the first parameter (moves the
    // cursor there). FMT_OK, or why the message is not a request.
    int readRequestName(char* buf, int size);

    // Checks the whole buffer and remembers the result for the look-ups.
    int checkFormat();
    int getFormat() const { return m_format; }

    int getStatus() const;
    void setStatus(int status);
    uint32_t getEndOffset() const;
    uint32_t getCursorOffset() const;
    int getCursorIndex() const;
    int getParamCount() const;
    const unsigned char* getBuffer() const { return m_pBuffer; }
    int getBufferSize() const { return m_size; }

private:
    struct ParamInfo {
        uint16_t flags;
        uint32_t valueSize;
        uint32_t nameOffset;   // 0 when unnamed
        uint32_t valueOffset;
        uint32_t next;
    };
    bool parseParam(uint32_t offset, uint32_t end, ParamInfo& info) const;
    bool walk(uint32_t from, uint32_t to, int startIndex, const char* name, uint32_t& foundOffset, int& foundIndex) const;
    int append(const char* name, int type, const void* value, uint32_t size);
    uint32_t word(uint32_t offset) const;
    void setWord(uint32_t offset, uint32_t value);
    void setCursor(uint32_t offset, int index);

    unsigned char* m_pBuffer;
    int m_size;
    int m_format;
};
