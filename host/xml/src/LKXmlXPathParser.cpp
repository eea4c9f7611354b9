/*
 * Reads one XML file into a libxml2 document when the parser is constructed, then answers XPath
 * queries for int and double values. If reading fails, m_pDoc stays null and m_error holds
 * libxml2's last message, and every later read fails in selectText. Both getters take the string
 * value of the first selected node and require it to begin with a number (after white space and an
 * optional sign). They then parse it with strtol or strtod and require nothing but white space
 * after it. The caller's output is written only when every check passes.
 */
#include "LKXmlXPathParser.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// libxml2 reports parse and XPath errors through callbacks; the reader
// reports them through its statuses instead of printing them.
// (A template, so that it fits the callback type of every libxml2 version.)
template <class E>
void silent(void*, E) {}

xmlDocPtr doc(void* p) { return static_cast<xmlDocPtr>(p); }

// Accepts space, tab, newline and carriage return only, and is true for an empty string. It is
// applied to the parser's end pointer, so trailing white space such as " 1 " is allowed.
bool onlySpace(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    return *s == '\0';
}

// Gate before strtol and strtod. Without it, "" would parse as 0 with nothing left over, and
// strtod would accept "nan" and "inf". Examples: " -3" and "-.5" pass, "." and "abc" fail.
bool startsWithNumber(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    if (*s == '+' || *s == '-') ++s;
    return (*s >= '0' && *s <= '9') || (*s == '.' && s[1] >= '0' && s[1] <= '9');
}

}  // namespace

CLKXmlXPathParser::CLKXmlXPathParser(const std::string& path) : m_path(path), m_pDoc(nullptr) {
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
        m_error = "cannot create an XML parser";
        return;
    }
    // The handler stays silent only during the read and is removed at the end of the constructor.
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
    xmlSetStructuredErrorFunc(nullptr, &silent);
    m_pDoc = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (m_pDoc == nullptr) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        // Takes the context's last error message, or a generic one when there is none, and strips
        // trailing newlines so error() is a single line.
        m_error = e != nullptr && e->message != nullptr ? e->message : "cannot read the file";
        while (!m_error.empty() && m_error.back() == '\n') m_error.pop_back();
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(ctxt);
}

CLKXmlXPathParser::~CLKXmlXPathParser() {
    if (m_pDoc != nullptr) xmlFreeDoc(doc(m_pDoc));
}

std::unique_ptr<CLKXmlXPathParser> CLKXmlXPathParser::create(const std::string& path) {
    return std::unique_ptr<CLKXmlXPathParser>(new CLKXmlXPathParser(path));
}

bool CLKXmlXPathParser::selectText(const char* xpath, std::string& text) const {
    // A file that failed to load, or a null path, makes every getter fail here with
    // LK_E_XML_NOT_FOUND.
    if (m_pDoc == nullptr || xpath == nullptr) return false;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc(m_pDoc));
    if (ctx == nullptr) return false;
    ctx->error = &silent;
    xmlSetStructuredErrorFunc(nullptr, &silent);
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    bool found = false;
    // Only a non-empty node-set counts. An expression that evaluates to a number, such as
    // count(...), is refused even though it is valid.
    if (obj != nullptr && obj->type == XPATH_NODESET && obj->nodesetval != nullptr &&
        obj->nodesetval->nodeNr > 0) {
        // The string value of an element joins all its text. For example, <Text>  4.25 </Text>
        // gives "  4.25 ", which the white-space rules accept.
        xmlChar* s = xmlXPathCastNodeToString(obj->nodesetval->nodeTab[0]);
        if (s != nullptr) {
            text = reinterpret_cast<const char*>(s);
            xmlFree(s);
            found = true;
        }
    }
    xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
    return found;
}

LKStatus CLKXmlXPathParser::getIntValue(const char* xpath, int* value) {
    std::string text;
    if (value == nullptr || !selectText(xpath, text)) return LK_E_XML_NOT_FOUND;
    if (!startsWithNumber(text.c_str())) return LK_E_XML_NOT_A_NUMBER;
    // Clearing errno makes ERANGE come only from this strtol. The range check also catches values
    // that fit in long but not in int, such as 2147483648.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX || !onlySpace(end)) return LK_E_XML_NOT_A_NUMBER;
    *value = static_cast<int>(v);
    return LK_S_OK;
}

LKStatus CLKXmlXPathParser::getDoubleValue(const char* xpath, double* value) {
    std::string text;
    if (value == nullptr || !selectText(xpath, text)) return LK_E_XML_NOT_FOUND;
    if (!startsWithNumber(text.c_str())) return LK_E_XML_NOT_A_NUMBER;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // An overflowing input such as "1e999" comes back from strtod as infinity and is refused by
    // isfinite.
    if (!std::isfinite(v) || !onlySpace(end)) return LK_E_XML_NOT_A_NUMBER;
    *value = v;
    return LK_S_OK;
}
