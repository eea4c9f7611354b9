#pragma once
// The host's XML reader for one file, on libxml2. The file is read once, when
// the parser is made; a file that is missing or not well-formed gives a
// parser whose every read fails (and whose error() says why), so a compound
// sees an unreadable configuration rather than no parser.
#include <memory>
#include <string>

#include "IXmlXPathParser.h"

class CLKXmlXPathParser : public IXmlXPathParser {
public:
    explicit CLKXmlXPathParser(const std::string& path);
    ~CLKXmlXPathParser() override;
    CLKXmlXPathParser(const CLKXmlXPathParser&) = delete;
    CLKXmlXPathParser& operator=(const CLKXmlXPathParser&) = delete;

    // An int: the selected text is a whole decimal number within int range
    // (surrounding white space allowed).
    LKStatus getIntValue(const char* xpath, int* value) override;
    // A double: the selected text is a finite number in C notation
    // (surrounding white space allowed; "nan" and "inf" are refused).
    LKStatus getDoubleValue(const char* xpath, double* value) override;

    bool isLoaded() const { return m_pDoc != nullptr; }
    // Why the file could not be read; empty when it was.
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    // The parser for a file, for the host to hand to a compound.
    static std::unique_ptr<CLKXmlXPathParser> create(const std::string& path);

private:
    // The text the path selects (the first node's string value); false when
    // nothing is selected or the path is not a valid expression.
    bool selectText(const char* xpath, std::string& text) const;

    std::string m_path;
    std::string m_error;
    void* m_pDoc;  // xmlDocPtr
};
