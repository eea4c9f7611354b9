#pragma once
// The host's XML reader: reads single values of an XML document at an XPath
// (for example "/CompoundConfig/LinOTGConfig/@CART_DOF"). Every read returns
// a host status; a failure (LKFailed) leaves the value untouched: the path
// does not select a node, its text is not a complete number of the asked
// type, the document could not be read, or a pointer is null.
#include "LKStatus.h"

// Failures of the reads.
constexpr LKStatus LK_E_XML_NOT_FOUND = 0x80050001u;     // no document, no node, bad path
constexpr LKStatus LK_E_XML_NOT_A_NUMBER = 0x80050002u;  // the text is not a value of the type

class IXmlXPathParser {
public:
    virtual ~IXmlXPathParser() {}
    virtual LKStatus getIntValue(const char* xpath, int* value) = 0;
    virtual LKStatus getDoubleValue(const char* xpath, double* value) = 0;
};
