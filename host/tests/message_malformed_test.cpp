// Received messages are parsed with bounds checks: malformed ones are refused
// with a status that says why, and nothing is read outside the buffer (the
// messages below own exactly their bytes, so the sanitizer build catches any
// over-read).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LKMessage.h"

namespace {
std::vector<unsigned char> bytesOf(const CMessage& m) {
    return std::vector<unsigned char>(m.getBuffer(), m.getBuffer() + m.getEndOffset());
}
void putWord(std::vector<unsigned char>& b, std::size_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }

std::vector<unsigned char> validRequest() {
    CMessage m(2048);
    const double target[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    m.addString("SetParameter");
    m.addDoubleArray("axisQCmd", target, 6);
    m.addInt("TargetId", 12);
    m.addDouble("MinimumSynchronizationTime", 0.05);
    m.addString("note", "text");
    m.addInt("DEBUG", 6);
    return bytesOf(m);
}

// Uses every reader on a message and checks that whatever it hands out lies
// inside the message.
void exercise(CMessage& m) {
    static const char* keys[] = {"axisQCmd", "TargetId", "MinimumSynchronizationTime", "note", "DEBUG", "x"};
    const int format = m.getFormat();
    char name[64];
    int r = m.readRequestName(name, sizeof name);
    EXPECT_LT(std::strlen(name), sizeof name);
    if (format != CMessage::FMT_OK) {
        EXPECT_EQ(r, format);
    }
    for (const char* key : keys) {
        CMessage::CMessageParamHeader p = m.findParam(key);
        if (format != CMessage::FMT_OK) {
            EXPECT_FALSE(p.isValid());
            continue;
        }
        if (!p.isValid()) continue;
        EXPECT_GE(p.getOffset(), 28u);
        EXPECT_LT(p.getOffset(), m.getEndOffset());
        EXPECT_LE(p.getOffset() + 8u + 48u + static_cast<uint32_t>(p.getValueSize()), m.getEndOffset());
        int i;
        double d;
        double arr[4];
        int count = 4;
        char s[8] = "";
        int size = sizeof s;
        std::string str;
        int64_t ts;
        p.readInt(i);
        p.readDouble(d);
        p.readDoubleArray(arr, count);
        EXPECT_LE(count, 4);
        const int rs = p.readString(s, size);
        if (rs == CMessage::READ_OK || rs == CMessage::READ_TRUNCATED) {
            EXPECT_EQ(std::strlen(s), static_cast<std::size_t>(size));
            EXPECT_LT(size, 8);
        }
        p.readString(str);
        p.readTimeStamp(ts);
        p.getName(name, sizeof name);
    }
    m.moveToFirstParam();
    m.getCurrentParam().getValueSize();
    m.getParamCount();
    // The writers must not extend a malformed message either.
    if (format != CMessage::FMT_OK) {
        EXPECT_EQ(m.addInt("more", 1), -1);
    }
}
}  // namespace

TEST(MessageMalformedTest, RefusedWithAClearStatus) {
    const std::vector<unsigned char> good = validRequest();
    const uint32_t p0 = 28;                     // "SetParameter", unnamed string of 13 bytes
    const uint32_t p1 = p0 + 8 + 13;            // "axisQCmd"
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int format;
    };
    std::vector<Case> cases;

    cases.push_back({"well-formed", good, CMessage::FMT_OK});
    cases.push_back({"shorter than the header", std::vector<unsigned char>(good.begin(), good.begin() + 20),
                     CMessage::FMT_BAD_HEADER});
    {
        std::vector<unsigned char> b = good;
        putWord(b, 0, static_cast<uint32_t>(b.size() + 1));
        cases.push_back({"end offset past the buffer", b, CMessage::FMT_BAD_HEADER});
    }
    {
        std::vector<unsigned char> b = good;
        putWord(b, 0, 12);
        cases.push_back({"end offset inside the header", b, CMessage::FMT_BAD_HEADER});
    }
    {
        std::vector<unsigned char> b = good;
        putWord(b, p1 + 4, 0xFFFFFFF8u);  // value size wraps a 32-bit sum
        cases.push_back({"value size runs past the end", b, CMessage::FMT_PARAM_TRUNCATED});
    }
    {
        std::vector<unsigned char> b = good;
        b.resize(b.size() - 1);
        putWord(b, 0, static_cast<uint32_t>(b.size()));
        cases.push_back({"last value cut short", b, CMessage::FMT_PARAM_TRUNCATED});
    }
    {
        std::vector<unsigned char> b(good.begin(), good.begin() + p1 + 20);  // header and part of the name
        putWord(b, 0, static_cast<uint32_t>(b.size()));
        cases.push_back({"name field runs past the end", b, CMessage::FMT_PARAM_TRUNCATED});
    }
    {
        std::vector<unsigned char> b = good;
        b[p0 + 8 + 12] = 'X';  // the request name loses its terminator
        cases.push_back({"request name without terminator", b, CMessage::FMT_UNTERMINATED_STRING});
    }
    {
        std::vector<unsigned char> b = good;
        putWord(b, p1 + 4, 47);  // a double array of 47 bytes
        cases.push_back({"array size not whole doubles", b, CMessage::FMT_BAD_VALUE_SIZE});
    }
    {
        std::vector<unsigned char> b = good;
        putWord(b, 8, p0 + 4);  // cursor in the middle of a parameter
        cases.push_back({"cursor off a boundary", b, CMessage::FMT_BAD_CURSOR});
    }
    {
        std::vector<unsigned char> b = good;
        putWord(b, 8, p1);  // offset of parameter 1 but index 0
        cases.push_back({"cursor index not its offset's", b, CMessage::FMT_BAD_CURSOR});
    }

    for (Case& c : cases) {
        CMessage m(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(m.getFormat(), c.format) << c.what << ": " << CMessage::formatText(m.getFormat());
        EXPECT_FALSE(m.findParam("TargetId").isValid() && c.format != CMessage::FMT_OK) << c.what;
        exercise(m);
    }

    // Requests: the name is the string value of the first parameter.
    CMessage empty(256);
    char name[32];
    EXPECT_EQ(empty.readRequestName(name, sizeof name), CMessage::FMT_NO_FIRST_PARAM);
    EXPECT_STREQ(name, "");
    CMessage intFirst(256);
    intFirst.addInt("SetParameter", 1);
    EXPECT_EQ(intFirst.readRequestName(name, sizeof name), CMessage::FMT_FIRST_PARAM_NOT_STRING);
    CMessage good2(good.data(), static_cast<int>(good.size()));
    EXPECT_EQ(good2.readRequestName(name, sizeof name), CMessage::FMT_OK);
    EXPECT_STREQ(name, "SetParameter");
    char cut[4];
    EXPECT_EQ(good2.readRequestName(cut, sizeof cut), CMessage::FMT_OK);
    EXPECT_STREQ(cut, "Set");  // cut to the buffer, still terminated
}

TEST(MessageMalformedTest, RandomBytesAreNeverReadOutOfBounds) {
    std::mt19937 rng(20240611);
    for (int n = 0; n < 3000; ++n) {
        std::size_t size = std::uniform_int_distribution<std::size_t>(0, 400)(rng);
        std::vector<unsigned char> b(size);
        for (auto& c : b) c = static_cast<unsigned char>(rng());
        // Often make the header plausible so that parsing gets further.
        if (size >= 28 && n % 2 == 0) {
            putWord(b, 0, static_cast<uint32_t>(n % 4 == 0 ? size : 28 + rng() % (size - 27)));
            putWord(b, 8, 28);
            putWord(b, 12, 0);
        }
        CMessage m(b.data(), static_cast<int>(b.size()));
        exercise(m);
    }
}

TEST(MessageMalformedTest, MutatedValidMessagesAreNeverReadOutOfBounds) {
    const std::vector<unsigned char> good = validRequest();
    std::mt19937 rng(7);
    int accepted = 0, refused = 0;
    for (int n = 0; n < 5000; ++n) {
        std::vector<unsigned char> b = good;
        const int mutations = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < mutations; ++k) {
            std::size_t at = rng() % b.size();
            switch (rng() % 4) {
                case 0: b[at] = static_cast<unsigned char>(rng()); break;
                case 1: b[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
                case 2:  // a random size word somewhere
                    if (at + 4 <= b.size()) putWord(b, at & ~std::size_t(3), static_cast<uint32_t>(rng()));
                    break;
                case 3: b.resize(at > 0 ? at : 1); break;  // cut short
            }
        }
        CMessage m(b.data(), static_cast<int>(b.size()));
        (m.getFormat() == CMessage::FMT_OK ? accepted : refused)++;
        exercise(m);
    }
    // Both outcomes occur, so both paths were exercised.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}
