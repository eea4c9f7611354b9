#pragma once
// CLKErrorMessage: an error message of the host (identifier, text with %s
// places, optional extra text, added strings). The host keeps every created
// message in a journal of fixed records prepared at load; a CLKErrorMessage
// is a handle to its record, so creating one and adding strings allocates
// nothing. When the journal is full the oldest record is reused.
#include <cstddef>

class CLKErrorMessage {
public:
    static constexpr int kMaxStrings = 4;
    static constexpr std::size_t kIdSize = 64;
    static constexpr std::size_t kTextSize = 256;
    static constexpr std::size_t kStringSize = 128;

    struct Record {
        const void* source;   // the object that created the message
        char identifier[kIdSize];
        char text[kTextSize];
        char extra[kTextSize];
        bool hasExtra;
        int stringCount;
        char strings[kMaxStrings][kStringSize];
    };

    CLKErrorMessage() : m_pRecord(nullptr) {}
    explicit CLKErrorMessage(Record* record) : m_pRecord(record) {}

    // Appends one string (cut to 127 characters); 0, or -1 when no record
    // or all kMaxStrings places are used.
    int addString(const char* value);

    bool isValid() const { return m_pRecord != nullptr; }
    const char* getIdentifier() const;
    const char* getText() const;
    const char* getExtra() const;  // null when created without one
    int getStringCount() const;
    const char* getString(int i) const;
    // The text with its %s places filled by the added strings in order
    // ("%%" gives "%", other conversions are copied as they are); returns the
    // length written (cut to the buffer).
    int format(char* buf, std::size_t size) const;

private:
    Record* m_pRecord;
};

// The host's journal of created error messages.
class CLKErrorJournal {
public:
    static constexpr std::size_t kCapacity = 64;
    // Claims the next record; null texts are stored as empty (extra: none).
    static CLKErrorMessage create(const void* source, const char* identifier, const char* text,
                                  const char* extra);
    // Kept messages: message(0) is the oldest; total() counts all since clear().
    static std::size_t size();
    static std::size_t total();
    static CLKErrorMessage message(std::size_t i);
    static void clear();
};
