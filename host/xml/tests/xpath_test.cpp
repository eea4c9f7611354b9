// The host's XML reader on libxml2.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "LKXmlXPathParser.h"

namespace {

// Writes under gtest's temporary directory. The temporary stream closes at the end of the
// statement, so the file is complete before any parser reads it.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Each attribute covers one case: EXAX_DOF has surrounding spaces, big is one above INT_MAX, trail
// has text after the number, huge overflows a double, and nan, inf and empty are refused.
const char* const kConfig =
    "<?xml version=\"1.0\"?>\n"
    "<CompoundConfig>\n"
    "  <LinOTGConfig CART_DOF=\"6\" EXAX_DOF=\" 1 \" neg=\"-3\" big=\"2147483648\" frac=\"1.5\"\n"
    "                word=\"abc\" empty=\"\" nan=\"nan\" inf=\"inf\" huge=\"1e999\" trail=\"2x\">\n"
    "    <MaxVelocity x=\"0.5\" y=\"-1e-3\" z=\"1e300\" a=\" 2 \"/>\n"
    "    <Text>  4.25 </Text>\n"
    "  </LinOTGConfig>\n"
    "</CompoundConfig>\n";

}  // namespace

TEST(XmlXPathParser, ReadsIntsAndDoubles) {
    CLKXmlXPathParser p(writeFile("xpath_ok.xml", kConfig));
    ASSERT_TRUE(p.isLoaded()) << p.error();
    struct IntCase {
        const char* path;
        int expect;
    };
    for (const IntCase& c : {IntCase{"/CompoundConfig/LinOTGConfig/@CART_DOF", 6},
                             IntCase{"/CompoundConfig/LinOTGConfig/@EXAX_DOF", 1},
                             IntCase{"/CompoundConfig/LinOTGConfig/@neg", -3}}) {
        // Preset to 99 so that a getter that succeeds without writing would show up.
        int v = 99;
        EXPECT_EQ(p.getIntValue(c.path, &v), LK_S_OK) << c.path;
        EXPECT_EQ(v, c.expect) << c.path;
    }
    struct DoubleCase {
        const char* path;
        double expect;
    };
    for (const DoubleCase& c : {DoubleCase{"/CompoundConfig/LinOTGConfig/MaxVelocity/@x", 0.5},
                                DoubleCase{"/CompoundConfig/LinOTGConfig/MaxVelocity/@y", -1e-3},
                                DoubleCase{"/CompoundConfig/LinOTGConfig/MaxVelocity/@z", 1e300},
                                DoubleCase{"/CompoundConfig/LinOTGConfig/MaxVelocity/@a", 2.0},
                                DoubleCase{"/CompoundConfig/LinOTGConfig/@frac", 1.5},
                                DoubleCase{"/CompoundConfig/LinOTGConfig/Text", 4.25}}) {
        double v = 99.0;
        EXPECT_EQ(p.getDoubleValue(c.path, &v), LK_S_OK) << c.path;
        EXPECT_EQ(v, c.expect) << c.path;
    }
}

// Every failing read must leave the caller's value at 99.
TEST(XmlXPathParser, FailuresLeaveTheValueAlone) {
    CLKXmlXPathParser p(writeFile("xpath_bad.xml", kConfig));
    ASSERT_TRUE(p.isLoaded()) << p.error();
    // Missing attribute or element, a value above INT_MAX, "1.5" (".5" is left over for strtol), a
    // word, an empty value, "2x", and two paths that are not valid expressions.
    const char* const intFailures[] = {
        "/CompoundConfig/LinOTGConfig/@missing", "/CompoundConfig/Other/@CART_DOF",
        "/CompoundConfig/LinOTGConfig/@big",     "/CompoundConfig/LinOTGConfig/@frac",
        "/CompoundConfig/LinOTGConfig/@word",    "/CompoundConfig/LinOTGConfig/@empty",
        "/CompoundConfig/LinOTGConfig/@trail",   "/CompoundConfig/LinOTGConfig/@[",
        "",
    };
    for (const char* path : intFailures) {
        int v = 99;
        EXPECT_TRUE(LKFailed(p.getIntValue(path, &v))) << path;
        EXPECT_EQ(v, 99) << path;
    }
    // "nan" and "inf" fail the number gate, "1e999" overflows to infinity, and count(...) yields a
    // number rather than a node-set.
    const char* const doubleFailures[] = {
        "/CompoundConfig/LinOTGConfig/MaxVelocity/@b", "/CompoundConfig/LinOTGConfig/@word",
        "/CompoundConfig/LinOTGConfig/@empty",         "/CompoundConfig/LinOTGConfig/@nan",
        "/CompoundConfig/LinOTGConfig/@inf",           "/CompoundConfig/LinOTGConfig/@huge",
        "/CompoundConfig/LinOTGConfig/@trail",         "count(/CompoundConfig)",
    };
    for (const char* path : doubleFailures) {
        double v = 99.0;
        EXPECT_TRUE(LKFailed(p.getDoubleValue(path, &v))) << path;
        EXPECT_EQ(v, 99.0) << path;
    }
    // A null path or a null output fails before any parsing.
    EXPECT_TRUE(LKFailed(p.getIntValue(nullptr, nullptr)));
    EXPECT_TRUE(LKFailed(p.getIntValue("/CompoundConfig/LinOTGConfig/@CART_DOF", nullptr)));
    EXPECT_TRUE(LKFailed(p.getDoubleValue("/CompoundConfig/LinOTGConfig/MaxVelocity/@x", nullptr)));
}

// A missing file, an unclosed element, an empty file and a directory each give an unloaded parser
// with a message.
TEST(XmlXPathParser, UnreadableFilesFailEveryRead) {
    const std::string files[] = {
        ::testing::TempDir() + "xpath_does_not_exist.xml",
        writeFile("xpath_malformed.xml", "<CompoundConfig><LinOTGConfig CART_DOF=\"6\"></CompoundConfig>"),
        writeFile("xpath_empty.xml", ""),
        ::testing::TempDir(),  // a directory
    };
    for (const std::string& f : files) {
        std::unique_ptr<CLKXmlXPathParser> p = CLKXmlXPathParser::create(f);
        EXPECT_FALSE(p->isLoaded()) << f;
        EXPECT_FALSE(p->error().empty()) << f;
        int i = 7;
        double d = 7.0;
        // Reads go through the interface, so the overrides are checked as a compound would call
        // them.
        IXmlXPathParser* reader = p.get();
        EXPECT_TRUE(LKFailed(reader->getIntValue("/CompoundConfig/LinOTGConfig/@CART_DOF", &i))) << f;
        EXPECT_TRUE(LKFailed(reader->getDoubleValue("/CompoundConfig/LinOTGConfig/@CART_DOF", &d))) << f;
        EXPECT_EQ(i, 7);
        EXPECT_EQ(d, 7.0);
    }
}
