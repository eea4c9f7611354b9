// Test helper: an XPath reader over a table of path -> value text, standing in
// for a configuration file. A value that is not a number of the asked type
// fails like the host's reader does.
#pragma once
#include <cstdlib>
#include <map>
#include <string>

#include "IXmlXPathParser.h"

namespace lintest {

class FakeParser : public IXmlXPathParser {
public:
    std::map<std::string, std::string> values;
    int reads = 0;

    void set(const std::string& path, const std::string& text) { values[path] = text; }
    void setLimits(const char* element, const char* dof, double v) {
        set(std::string("/CompoundConfig/LinOTGConfig/") + element + "/@" + dof, std::to_string(v));
    }
    void setCounts(int cart, int exax) {
        set("/CompoundConfig/LinOTGConfig/@CART_DOF", std::to_string(cart));
        set("/CompoundConfig/LinOTGConfig/@EXAX_DOF", std::to_string(exax));
    }

    LKStatus getIntValue(const char* xpath, int* value) override {
        ++reads;
        auto it = values.find(xpath);
        if (it == values.end() || value == nullptr) return LK_E_NOINTERFACE;
        char* end = nullptr;
        const long v = std::strtol(it->second.c_str(), &end, 10);
        if (end == it->second.c_str() || *end != '\0') return LK_E_NOINTERFACE;
        *value = static_cast<int>(v);
        return LK_S_OK;
    }
    LKStatus getDoubleValue(const char* xpath, double* value) override {
        ++reads;
        auto it = values.find(xpath);
        if (it == values.end() || value == nullptr) return LK_E_NOINTERFACE;
        char* end = nullptr;
        const double v = std::strtod(it->second.c_str(), &end);
        if (end == it->second.c_str() || *end != '\0') return LK_E_NOINTERFACE;
        *value = v;
        return LK_S_OK;
    }
};

// A configuration with CART_DOF 6 and EXAX_DOF 1 whose limits are easy to
// tell apart: velocity 0.1 * (i + 1), acceleration 1.0 * (i + 1).
inline void fillSevenDofs(FakeParser& p) {
    p.setCounts(6, 1);
    const char* names[7] = {"x", "y", "z", "a", "b", "c", "addDOF1"};
    for (int i = 0; i < 7; ++i) {
        p.setLimits("MaxVelocity", names[i], 0.1 * (i + 1));
        p.setLimits("MaxAcceleration", names[i], 1.0 * (i + 1));
    }
}

}  // namespace lintest
