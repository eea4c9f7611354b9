// The host message: bounds-checked parsing, look-up with the cursor, readers
// and writers. Every read of the buffer goes through memcpy at offsets that
// were checked against the end offset, so a malformed buffer is never read
// outside its bytes.
#include "LKMessage.h"

#include <cstring>

#include "OsServices.h"

namespace {
// Byte offsets of the header words: the end offset of the used bytes, the parameter count, the
// cursor's offset and index, and the status.
constexpr uint32_t kEndWord = 0, kCountWord = 4, kCursorOffsetWord = 8, kCursorIndexWord = 12,
                   kStatusWord = 16;

// Value sizes each parameter type must have for checkFormat to accept it.
bool fits(int type, uint32_t size) {
    switch (type) {
        case CMessage::PT_INT: return size == 4;
        case CMessage::PT_DOUBLE: return size == 8;
        case CMessage::PT_DOUBLE_ARRAY: return size % 8 == 0;
        case CMessage::PT_TIMESTAMP: return size == 8;
        case CMessage::PT_STRING: return size >= 1;
        default: return true;  // other types are the host's; not read here
    }
}
}  // namespace

const char* CMessage::formatText(int format) {
    switch (format) {
        case FMT_OK: return "message well-formed";
        case FMT_BAD_HEADER: return "message header invalid";
        case FMT_PARAM_TRUNCATED: return "parameter runs past the end of the message";
        case FMT_BAD_VALUE_SIZE: return "parameter value size does not match its type";
        case FMT_UNTERMINATED_STRING: return "string parameter without terminator";
        case FMT_BAD_CURSOR: return "message cursor not on a parameter";
        case FMT_NO_FIRST_PARAM: return "request without parameters";
        case FMT_FIRST_PARAM_NOT_STRING: return "request name is not a string";
        default: return "unknown message format status";
    }
}

// Capacities below the header size are raised to it so that the header words always fit, and clear
// then writes an empty message.
CMessage::CMessage(int capacity) : m_pBuffer(nullptr), m_size(capacity < kHeaderSize ? kHeaderSize : capacity),
                                   m_format(FMT_OK) {
    m_pBuffer = new unsigned char[m_size];
    std::memset(m_pBuffer, 0, m_size);
    clear();
}

// A negative size is taken as 0, and the format stays FMT_BAD_HEADER unless checkFormat accepts
// the copied bytes.
CMessage::CMessage(const void* data, int size) : m_pBuffer(nullptr), m_size(size < 0 ? 0 : size),
                                                 m_format(FMT_BAD_HEADER) {
    // Exactly size bytes, so that any read past them is an error a checker sees.
    m_pBuffer = new unsigned char[m_size > 0 ? m_size : 1];
    if (data && m_size > 0) std::memcpy(m_pBuffer, data, m_size);
    checkFormat();
}

CMessage::~CMessage() { delete[] m_pBuffer; }

// Header words out of range read as 0 and writes to them are dropped, so a buffer shorter than the
// header is never accessed past its end.
uint32_t CMessage::word(uint32_t offset) const {
    uint32_t v = 0;
    if (offset + 4 <= static_cast<uint32_t>(m_size)) std::memcpy(&v, m_pBuffer + offset, 4);
    return v;
}

void CMessage::setWord(uint32_t offset, uint32_t value) {
    if (offset + 4 <= static_cast<uint32_t>(m_size)) std::memcpy(m_pBuffer + offset, &value, 4);
}

void CMessage::setCursor(uint32_t offset, int index) {
    setWord(kCursorOffsetWord, offset);
    setWord(kCursorIndexWord, static_cast<uint32_t>(index));
}

uint32_t CMessage::getEndOffset() const { return word(kEndWord); }
uint32_t CMessage::getCursorOffset() const { return word(kCursorOffsetWord); }
int CMessage::getCursorIndex() const { return static_cast<int>(word(kCursorIndexWord)); }
int CMessage::getStatus() const { return static_cast<int>(word(kStatusWord)); }
void CMessage::setStatus(int status) { setWord(kStatusWord, static_cast<uint32_t>(status)); }

// Gives an empty message: end and cursor on the first parameter slot, index 0, count 0 and status
// 1. A buffer too small for a header is left as it is.
void CMessage::clear() {
    if (m_size < kHeaderSize) return;
    std::memset(m_pBuffer, 0, kHeaderSize);
    setWord(kEndWord, kHeaderSize);
    setCursor(kHeaderSize, 0);
    setStatus(1);
    m_format = FMT_OK;
}

// Parameter layout: 2-byte flags (type in the low byte, kNamedFlag when there is a name), a 4-byte
// value size at offset 4 of the kParamHeaderSize header, then an optional kNameSize name field,
// then the value. Returns false if any part runs past end; on success info.next holds the offset
// of the next parameter.
bool CMessage::parseParam(uint32_t offset, uint32_t end, ParamInfo& info) const {
    // 64-bit sums: a huge value size must not wrap around.
    if (static_cast<uint64_t>(offset) + kParamHeaderSize > end) return false;
    std::memcpy(&info.flags, m_pBuffer + offset, 2);
    std::memcpy(&info.valueSize, m_pBuffer + offset + 4, 4);
    uint64_t pos = static_cast<uint64_t>(offset) + kParamHeaderSize;
    info.nameOffset = 0;
    if (info.flags & kNamedFlag) {
        info.nameOffset = static_cast<uint32_t>(pos);
        pos += kNameSize;
    }
    if (pos > end) return false;
    info.valueOffset = static_cast<uint32_t>(pos);
    pos += info.valueSize;
    if (pos > end) return false;
    info.next = static_cast<uint32_t>(pos);
    return true;
}

// Walks every parameter from the header to the end offset, checking that each fits, has a size its
// type allows and, for a string, holds a terminator inside its value. The count word is not
// checked; getParamCount recounts instead.
int CMessage::checkFormat() {
    m_format = FMT_BAD_HEADER;
    if (m_size < kHeaderSize) return m_format;
    const uint32_t end = word(kEndWord);
    if (end < static_cast<uint32_t>(kHeaderSize) || end > static_cast<uint32_t>(m_size)) return m_format;
    const uint32_t cursor = word(kCursorOffsetWord);
    const uint32_t cursorIndex = word(kCursorIndexWord);
    bool cursorSeen = false;
    uint32_t off = kHeaderSize;
    uint32_t index = 0;
    while (true) {
        // The cursor must sit on a parameter boundary with the matching index, or on the end
        // offset with index equal to the count; the test comes before the end check so that the
        // last case passes. An empty message, with cursor kHeaderSize and index 0, is accepted.
        if (off == cursor && index == cursorIndex) cursorSeen = true;
        if (off >= end) break;
        ParamInfo p;
        if (!parseParam(off, end, p)) return m_format = FMT_PARAM_TRUNCATED;
        const int type = p.flags & 0xFF;
        if (!fits(type, p.valueSize)) return m_format = FMT_BAD_VALUE_SIZE;
        if (type == PT_STRING && std::memchr(m_pBuffer + p.valueOffset, 0, p.valueSize) == nullptr)
            return m_format = FMT_UNTERMINATED_STRING;
        off = p.next;
        ++index;
    }
    if (!cursorSeen) return m_format = FMT_BAD_CURSOR;
    return m_format = FMT_OK;
}

// Counts by walking the parameters, and a malformed message reports 0.
int CMessage::getParamCount() const {
    if (m_format != FMT_OK) return 0;
    const uint32_t end = getEndOffset();
    int n = 0;
    ParamInfo p;
    for (uint32_t off = kHeaderSize; off < end && parseParam(off, end, p); off = p.next) ++n;
    return n;
}

// Searches the parameters from from up to to, numbering them from startIndex. Only named
// parameters match, and names are compared over at most kNameSize bytes, so a stored name that
// fills the field without a terminator matches any query with the same first kNameSize characters.
bool CMessage::walk(uint32_t from, uint32_t to, int startIndex, const char* name, uint32_t& foundOffset,
                    int& foundIndex) const {
    const uint32_t end = getEndOffset();
    if (to > end) to = end;
    int index = startIndex;
    ParamInfo p;
    for (uint32_t off = from; off < to && parseParam(off, end, p); off = p.next, ++index) {
        if (p.nameOffset != 0 &&
            std::strncmp(reinterpret_cast<const char*>(m_pBuffer + p.nameOffset), name, kNameSize) == 0) {
            foundOffset = off;
            foundIndex = index;
            return true;
        }
    }
    return false;
}

// A match moves the cursor onto it, so looking up names in the order they were added takes a
// single pass; repeating a lookup returns the same parameter, because the walk starts at the
// cursor. When nothing is found the cursor is left on the first parameter.
CMessage::CMessageParamHeader CMessage::findParam(const char* name) {
    if (name == nullptr || m_format != FMT_OK) return CMessageParamHeader();
    const uint32_t start = getCursorOffset();
    const int startIndex = getCursorIndex();
    uint32_t foundOffset = 0;
    int foundIndex = 0;
    // From the cursor to the end, ...
    if (walk(start, getEndOffset(), startIndex, name, foundOffset, foundIndex)) {
        setCursor(foundOffset, foundIndex);
        return CMessageParamHeader(this, foundOffset);
    }
    // ... then from the first parameter up to where the first walk began.
    setCursor(kHeaderSize, 0);
    // Only parameters before start are searched now, since the first walk already covered those
    // from start on.
    if (walk(kHeaderSize, start, 0, name, foundOffset, foundIndex)) {
        setCursor(foundOffset, foundIndex);
        return CMessageParamHeader(this, foundOffset);
    }
    setCursor(kHeaderSize, 0);
    return CMessageParamHeader();
}

// Invalid when the cursor is on the end offset, as it is in an empty message.
CMessage::CMessageParamHeader CMessage::getCurrentParam() const {
    if (m_format != FMT_OK) return CMessageParamHeader();
    const uint32_t off = getCursorOffset();
    ParamInfo p;
    if (off >= getEndOffset() || !parseParam(off, getEndOffset(), p)) return CMessageParamHeader();
    return CMessageParamHeader(this, off);
}

// Walks from the first parameter on every call and leaves the cursor where it is.
CMessage::CMessageParamHeader CMessage::getParam(int index) const {
    if (m_format != FMT_OK || index < 0) return CMessageParamHeader();
    const uint32_t end = getEndOffset();
    ParamInfo p;
    int i = 0;
    for (uint32_t off = kHeaderSize; off < end && parseParam(off, end, p); off = p.next, ++i)
        if (i == index) return CMessageParamHeader(this, off);
    return CMessageParamHeader();
}

void CMessage::moveToFirstParam() {
    if (m_format != FMT_OK) return;
    // In a checked message index 0 can only be on the first parameter, so the cursor is rewritten
    // only when it is elsewhere.
    if (getCursorIndex() > 0) setCursor(kHeaderSize, 0);
}

// buf is emptied first so that any failure leaves "". A name cut to fit buf still returns FMT_OK,
// and the cursor ends on the first parameter.
int CMessage::readRequestName(char* buf, int size) {
    if (buf && size > 0) buf[0] = '\0';
    if (m_format != FMT_OK) return m_format;
    moveToFirstParam();
    CMessageParamHeader first = getCurrentParam();
    if (!first.isValid()) return FMT_NO_FIRST_PARAM;
    if (first.getType() != PT_STRING) return FMT_FIRST_PARAM_NOT_STRING;
    int n = size;
    first.readString(buf, n);
    return FMT_OK;
}

int CMessage::append(const char* name, int type, const void* value, uint32_t size) {
    if (m_format != FMT_OK) return -1;
    const uint32_t end = getEndOffset();
    // Computed in 64 bits so that a huge value size cannot wrap past the capacity check; a
    // parameter that does not fit returns -1 and leaves the message unchanged.
    const uint64_t total = static_cast<uint64_t>(kParamHeaderSize) + (name ? kNameSize : 0) + size;
    if (end + total > static_cast<uint64_t>(m_size)) return -1;
    unsigned char* p = m_pBuffer + end;
    uint16_t flags = static_cast<uint16_t>((type & 0xFF) | (name ? kNamedFlag : 0));
    std::memset(p, 0, kParamHeaderSize);
    std::memcpy(p, &flags, 2);
    std::memcpy(p + 4, &size, 4);
    p += kParamHeaderSize;
    if (name) {
        std::memset(p, 0, kNameSize);
        // The name field is zeroed first, so a short name is padded with zeros; a name of
        // kNameSize or more characters is cut and stored without a terminator, which walk and
        // getName both allow for by stopping at kNameSize.
        std::strncpy(reinterpret_cast<char*>(p), name, kNameSize);
        p += kNameSize;
    }
    if (size) std::memcpy(p, value, size);
    // Appending moves the end and count words but leaves the cursor and status as they are.
    setWord(kEndWord, static_cast<uint32_t>(end + total));
    setWord(kCountWord, word(kCountWord) + 1);
    return 0;
}

int CMessage::addString(const char* name, const char* value) {
    // A null value is stored as an empty string, and the stored size includes the terminator, so
    // "Ping" takes 5 value bytes.
    if (value == nullptr) value = "";
    return append(name, PT_STRING, value, static_cast<uint32_t>(std::strlen(value) + 1));
}
int CMessage::addString(const char* value) { return addString(nullptr, value); }
int CMessage::addInt(const char* name, int value) { return append(name, PT_INT, &value, 4); }
int CMessage::addDouble(const char* name, double value) { return append(name, PT_DOUBLE, &value, 8); }
int CMessage::addDoubleArray(const char* name, const double* values, int count) {
    // A count of 0 is allowed with null values and appends an empty array.
    if (count < 0 || (count > 0 && values == nullptr)) return -1;
    return append(name, PT_DOUBLE_ARRAY, values, static_cast<uint32_t>(count) * 8u);
}
int CMessage::addCurrentTimeStamp(const char* name) {
    int64_t ns = 0;
    // If reading the clock fails, nothing is appended.
    if (os_currentTime(ns) != 0) return -1;
    return append(name, PT_TIMESTAMP, &ns, 8);
}

// ---- parameter view ----

const unsigned char* CMessage::CMessageParamHeader::value(int& type, uint32_t& size) const {
    // Each access re-parses the parameter against the current end offset, so a view whose offset
    // is no longer inside the used bytes, for example after clear, reads as invalid.
    if (!m_pMsg || m_pMsg->m_format != FMT_OK) return nullptr;
    ParamInfo p;
    if (!m_pMsg->parseParam(m_offset, m_pMsg->getEndOffset(), p)) return nullptr;
    type = p.flags & 0xFF;
    size = p.valueSize;
    return m_pMsg->m_pBuffer + p.valueOffset;
}

bool CMessage::CMessageParamHeader::hasName() const {
    ParamInfo p;
    return m_pMsg && m_pMsg->parseParam(m_offset, m_pMsg->getEndOffset(), p) && p.nameOffset != 0;
}

int CMessage::CMessageParamHeader::getType() const {
    int type = PT_NONE;
    uint32_t size = 0;
    return value(type, size) ? type : PT_NONE;
}

int CMessage::CMessageParamHeader::getValueSize() const {
    int type = PT_NONE;
    uint32_t size = 0;
    return value(type, size) ? static_cast<int>(size) : 0;
}

void CMessage::CMessageParamHeader::getName(char* buf, int size) const {
    if (!buf || size <= 0) return;
    buf[0] = '\0';
    ParamInfo p;
    if (!m_pMsg || !m_pMsg->parseParam(m_offset, m_pMsg->getEndOffset(), p) || p.nameOffset == 0) return;
    int n = 0;
    const char* name = reinterpret_cast<const char*>(m_pMsg->m_pBuffer + p.nameOffset);
    // Copying stops at the end of the name field, at size - 1 characters or at a terminator, and
    // buf always ends with a terminator.
    while (n < kNameSize && n < size - 1 && name[n] != '\0') {
        buf[n] = name[n];
        ++n;
    }
    buf[n] = '\0';
}

int CMessage::CMessageParamHeader::readInt(int& v) const {
    int type;
    uint32_t size;
    const unsigned char* p = value(type, size);
    // On any failure v keeps its old value.
    if (!p) return READ_NO_PARAM;
    if (type != PT_INT) return READ_WRONG_TYPE;
    if (size != 4) return READ_BAD_VALUE;
    int32_t x;
    std::memcpy(&x, p, 4);
    v = x;
    return READ_OK;
}

int CMessage::CMessageParamHeader::readDouble(double& v) const {
    int type;
    uint32_t size;
    const unsigned char* p = value(type, size);
    if (!p) return READ_NO_PARAM;
    // An int parameter is accepted as well and converted to double.
    if (type == PT_INT && size == 4) {
        int32_t x;
        std::memcpy(&x, p, 4);
        v = x;
        return READ_OK;
    }
    if (type != PT_DOUBLE) return READ_WRONG_TYPE;
    if (size != 8) return READ_BAD_VALUE;
    std::memcpy(&v, p, 8);
    return READ_OK;
}

int CMessage::CMessageParamHeader::readDoubleArray(double* values, int& count) const {
    int type;
    uint32_t size;
    const unsigned char* p = value(type, size);
    if (!p) return READ_NO_PARAM;
    if (type != PT_DOUBLE_ARRAY) return READ_WRONG_TYPE;
    // count is both input and output: the capacity on entry and the number copied on return. Extra
    // elements are dropped without an error, so a 5-element array read with count 3 copies 3.
    if (size % 8 != 0 || count < 0 || (count > 0 && values == nullptr)) return READ_BAD_VALUE;
    uint32_t n = size / 8;
    if (n > static_cast<uint32_t>(count)) n = static_cast<uint32_t>(count);
    if (n) std::memcpy(values, p, n * 8u);
    count = static_cast<int>(n);
    return READ_OK;
}

int CMessage::CMessageParamHeader::readString(char* buf, int& size) const {
    int type;
    uint32_t vsize;
    const unsigned char* p = value(type, vsize);
    if (!p) return READ_NO_PARAM;
    if (type != PT_STRING) return READ_WRONG_TYPE;
    const void* zero = std::memchr(p, 0, vsize);
    if (!zero || buf == nullptr || size <= 0) return READ_BAD_VALUE;
    uint32_t len = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - p);
    int result = READ_OK;
    // For example, "pong" read into a buffer of size 3 yields "po", size 2 and READ_TRUNCATED.
    if (len >= static_cast<uint32_t>(size)) {
        len = static_cast<uint32_t>(size - 1);
        result = READ_TRUNCATED;
    }
    std::memcpy(buf, p, len);
    buf[len] = '\0';
    size = static_cast<int>(len);
    return result;
}

int CMessage::CMessageParamHeader::readString(std::string& s) const {
    int type;
    uint32_t vsize;
    const unsigned char* p = value(type, vsize);
    if (!p) return READ_NO_PARAM;
    if (type != PT_STRING) return READ_WRONG_TYPE;
    const void* zero = std::memchr(p, 0, vsize);
    if (!zero) return READ_BAD_VALUE;
    // The string ends at its first terminator, and any bytes after it are ignored.
    s.assign(reinterpret_cast<const char*>(p), static_cast<const unsigned char*>(zero) - p);
    return READ_OK;
}

int CMessage::CMessageParamHeader::readTimeStamp(int64_t& ns) const {
    int type;
    uint32_t size;
    const unsigned char* p = value(type, size);
    if (!p) return READ_NO_PARAM;
    if (type != PT_TIMESTAMP) return READ_WRONG_TYPE;
    if (size != 8) return READ_BAD_VALUE;
    std::memcpy(&ns, p, 8);
    return READ_OK;
}
