#pragma once
// The host's XML reader: reads single values of an XML document at an XPath
// (for example "/CompoundConfig/LinOTGConfig/@CART_DOF"). Every read returns
// a host status; a failure (LKFailed) leaves the value untouched: the path
// does not select a node, its text is not a complete number of the asked
// type, the document could not be read, or a pointer is null.
#include "LKStatus.h"

class IXmlXPathParser {
public:
    virtual ~IXmlXPathParser() {}
    virtual LKStatus getIntValue(const char* xpath, int* value) = 0;
    virtual LKStatus getDoubleValue(const char* xpath, double* value) = 0;
};
