// Error messages and their journal of fixed records.
#include "LKErrorMessage.h"

#include <cstring>

#include "OsServices.h"

namespace {
struct Journal {
    // Records are fixed-size arrays, so creating a message never allocates.
    CLKErrorMessage::Record records[CLKErrorJournal::kCapacity];
    std::size_t total = 0;
};
Journal& journal() {
    static Journal j;
    return j;
}
// Builds the journal during static initialisation instead of on the first create.
const bool g_journalReady = (journal(), true);

void copyText(char* dst, std::size_t size, const char* src) {
    if (!src) src = "";
    std::size_t n = std::strlen(src);
    // Text longer than size - 1 is cut, for example "ABCDE" into size 4 gives "ABC"; size must be
    // at least 1, because the terminator is always written.
    if (n >= size) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

int CLKErrorMessage::addString(const char* value) {
    // Returns -1 for an empty handle or when kMaxStrings strings are already held; each string is
    // cut to kStringSize - 1 characters.
    if (!m_pRecord || m_pRecord->stringCount >= kMaxStrings) return -1;
    copyText(m_pRecord->strings[m_pRecord->stringCount], kStringSize, value);
    ++m_pRecord->stringCount;
    return 0;
}

const char* CLKErrorMessage::getIdentifier() const { return m_pRecord ? m_pRecord->identifier : ""; }
const char* CLKErrorMessage::getText() const { return m_pRecord ? m_pRecord->text : ""; }
const char* CLKErrorMessage::getExtra() const {
    return m_pRecord && m_pRecord->hasExtra ? m_pRecord->extra : nullptr;
}
int CLKErrorMessage::getStringCount() const { return m_pRecord ? m_pRecord->stringCount : 0; }
const char* CLKErrorMessage::getString(int i) const {
    if (!m_pRecord || i < 0 || i >= m_pRecord->stringCount) return "";
    return m_pRecord->strings[i];
}

// Each "%s" takes the next added string in order, and a missing one gives nothing; "%%" gives one
// '%'. Output stops at size - 1 characters and the count written is returned: "Too far (%s)" with
// "A1" yields "Too far (A1)" and 12.
int CLKErrorMessage::format(char* buf, std::size_t size) const {
    if (!buf || size == 0) return 0;
    std::size_t n = 0;
    int next = 0;
    auto put = [&](char c) {
        if (n + 1 < size) buf[n++] = c;
    };
    const char* t = getText();
    for (std::size_t i = 0; t[i] != '\0'; ++i) {
        // t[i + 1] is at worst the terminator, so a trailing '%' is copied rather than read past
        // the end.
        if (t[i] == '%' && t[i + 1] == 's') {
            for (const char* s = getString(next++); *s; ++s) put(*s);
            ++i;
        } else if (t[i] == '%' && t[i + 1] == '%') {
            put('%');
            ++i;
        } else {
            put(t[i]);
        }
    }
    buf[n] = '\0';
    return static_cast<int>(n);
}

CLKErrorMessage CLKErrorJournal::create(const void* source, const char* identifier, const char* text,
                                        const char* extra) {
    Journal& j = journal();
    // The record at total modulo capacity is overwritten, so after a full wrap a handle returned
    // earlier refers to the newer message.
    CLKErrorMessage::Record& r = j.records[j.total % kCapacity];
    r.source = source;
    copyText(r.identifier, sizeof r.identifier, identifier);
    copyText(r.text, sizeof r.text, text);
    // hasExtra keeps a null extra apart from an empty one, since copyText stores both as "".
    r.hasExtra = extra != nullptr;
    copyText(r.extra, sizeof r.extra, extra);
    r.stringCount = 0;
    ++j.total;
    return CLKErrorMessage(&r);
}

std::size_t CLKErrorJournal::size() { return journal().total < kCapacity ? journal().total : kCapacity; }
std::size_t CLKErrorJournal::total() { return journal().total; }
CLKErrorMessage CLKErrorJournal::message(std::size_t i) {
    Journal& j = journal();
    if (i >= size()) return CLKErrorMessage();
    // The oldest retained record comes first, as in the event pool.
    std::size_t first = j.total < kCapacity ? 0 : j.total - kCapacity;
    return CLKErrorMessage(&j.records[(first + i) % kCapacity]);
}
// Only the counter is reset; the records are rewritten when they are reused.
void CLKErrorJournal::clear() { journal().total = 0; }
