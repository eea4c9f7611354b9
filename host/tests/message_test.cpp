// The message's binary layout, its name look-up with the cursor, readers and
// writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LKMessage.h"
#include "OsServices.h"

namespace {
uint32_t wordAt(const CMessage& m, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, m.getBuffer() + off, 4);
    return v;
}

int intOf(CMessage::CMessageParamHeader p) {
    int v = -999;
    EXPECT_EQ(p.readInt(v), 0);
    return v;
}
}  // namespace

TEST(MessageTest, BinaryLayout) {
    CMessage m(512);
    ASSERT_EQ(m.addInt("alpha", 7), 0);
    ASSERT_EQ(m.addString("beta", "xy"), 0);
    ASSERT_EQ(m.addString("gamma"), 0);
    const uint32_t p0 = 28, p1 = p0 + 8 + 48 + 4, p2 = p1 + 8 + 48 + 3, end = p2 + 8 + 6;
    EXPECT_EQ(wordAt(m, 0), end);
    EXPECT_EQ(wordAt(m, 8), 28u);  // cursor offset
    EXPECT_EQ(wordAt(m, 12), 0u);  // cursor index
    EXPECT_EQ(wordAt(m, 16), 1u);  // status word of a fresh message
    const unsigned char* b = m.getBuffer();
    uint16_t flags;
    std::memcpy(&flags, b + p0, 2);
    EXPECT_TRUE(flags & 0x8000);
    EXPECT_EQ(flags & 0xFF, CMessage::PT_INT);
    EXPECT_EQ(wordAt(m, p0 + 4), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + p0 + 8), "alpha");
    EXPECT_EQ(wordAt(m, p0 + 56), 7u);
    EXPECT_EQ(wordAt(m, p1 + 4), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + p1 + 56), "xy");
    std::memcpy(&flags, b + p2, 2);
    EXPECT_FALSE(flags & 0x8000);  // unnamed: value right after the 8-byte header
    EXPECT_STREQ(reinterpret_cast<const char*>(b + p2 + 8), "gamma");
    EXPECT_EQ(m.getParamCount(), 3);

    m.setStatus(0);
    EXPECT_EQ(wordAt(m, 16), 0u);
    m.clear();
    EXPECT_EQ(wordAt(m, 0), 28u);
    EXPECT_EQ(m.getStatus(), 1);
    EXPECT_EQ(m.getParamCount(), 0);

    // The same bytes read back as a received message give the same answers.
    CMessage built(512);
    built.addInt("alpha", 7);
    built.addString("beta", "xy");
    CMessage received(built.getBuffer(), static_cast<int>(built.getEndOffset()));
    EXPECT_EQ(received.getFormat(), CMessage::FMT_OK);
    EXPECT_EQ(intOf(received.findParam("alpha")), 7);
}

// Look-ups run one after the other on one message; each row gives the key,
// the value expected (absent: none) and the cursor index afterwards.
TEST(MessageTest, LookUpWithCursor) {
    CMessage m(1024);
    m.addString("SetParameter");  // 0
    m.addInt("A", 1);             // 1
    m.addInt("B", 2);             // 2
    m.addInt("A", 3);             // 3
    m.addInt("C", 4);             // 4
    m.addString("tail");          // 5 (unnamed)
    const int none = -1;
    struct Row {
        const char* key;
        int value;
        int cursorAfter;
    } rows[] = {
        {"A", 1, 1},        // from the first parameter
        {"A", 1, 1},        // the cursor's own parameter is found again
        {"B", 2, 2},
        {"A", 3, 3},        // the first hit from the cursor wins over the earlier "A"
        {"A", 3, 3},
        {"C", 4, 4},
        {"A", 1, 1},        // nothing after the cursor: wraps to the start
        {"C", 4, 4},
        {"B", 2, 2},        // wraps and stops at the first hit
        {"Z", none, 0},     // a miss puts the cursor on the first parameter
        {"A", 1, 1},
        {"tail", none, 0},  // unnamed parameters never match
        {"", none, 0},
        {"a", none, 0},     // names compare case-sensitively
        {"AB", none, 0},
    };
    int row = 0;
    for (const Row& r : rows) {
        CMessage::CMessageParamHeader p = m.findParam(r.key);
        if (r.value == none) {
            EXPECT_FALSE(p.isValid()) << "row " << row;
        } else {
            ASSERT_TRUE(p.isValid()) << "row " << row;
            EXPECT_EQ(intOf(p), r.value) << "row " << row;
        }
        EXPECT_EQ(m.getCursorIndex(), r.cursorAfter) << "row " << row;
        ++row;
    }
    // The cursor offset follows the index.
    m.findParam("C");
    EXPECT_EQ(m.getCurrentParam().getOffset(), m.getCursorOffset());
    // Moving to the first parameter and reading the request name.
    char name[32];
    EXPECT_EQ(m.readRequestName(name, sizeof name), CMessage::FMT_OK);
    EXPECT_STREQ(name, "SetParameter");
    EXPECT_EQ(m.getCursorIndex(), 0);
    EXPECT_EQ(m.getCursorOffset(), 28u);
}

TEST(MessageTest, NamesCompareOverFortyEightCharacters) {
    const std::string n48(48, 'N');
    const std::string n60 = n48 + std::string(12, 'x');
    CMessage m(1024);
    m.addInt(n60.c_str(), 1);        // stored cut to 48 characters, no terminator
    m.addInt("short", 2);
    EXPECT_EQ(m.getFormat(), CMessage::FMT_OK);
    struct Row {
        std::string key;
        int value;
    } rows[] = {
        {n48, 1},
        {n60, 1},
        {n48 + "yyyy", 1},            // longer keys agree in the first 48
        {std::string(47, 'N'), -1},
        {"short", 2},
        {"shor", -1},
        {"shortx", -1},
    };
    for (const Row& r : rows) {
        CMessage::CMessageParamHeader p = m.findParam(r.key.c_str());
        EXPECT_EQ(p.isValid(), r.value != -1) << r.key;
        if (p.isValid()) {
            EXPECT_EQ(intOf(p), r.value);
        }
    }
    char name[64];
    m.findParam(n48.c_str()).getName(name, sizeof name);
    EXPECT_EQ(std::string(name), n48);
}

TEST(MessageTest, ReadersCheckTypesAndCounts) {
    CMessage m(1024);
    const double arr[5] = {1, 2, 3, 4, 5};
    m.addInt("i", -3);
    m.addDouble("d", 2.5);
    m.addDoubleArray("arr", arr, 5);
    m.addString("s", "hello");
    m.addCurrentTimeStamp("osTimeStamp");

    int i = 0;
    double d = 0;
    EXPECT_EQ(m.findParam("i").readInt(i), 0);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(m.findParam("i").readDouble(d), 0);  // an int widens
    EXPECT_EQ(d, -3.0);
    i = 42;
    EXPECT_NE(m.findParam("d").readInt(i), 0);  // a double is not an int
    EXPECT_EQ(i, 42);
    EXPECT_EQ(m.findParam("d").readDouble(d), 0);
    EXPECT_EQ(d, 2.5);
    EXPECT_NE(m.findParam("s").readDouble(d), 0);
    EXPECT_NE(CMessage::CMessageParamHeader().readInt(i), 0);

    double out[8] = {0};
    int count = 8;
    EXPECT_EQ(m.findParam("arr").readDoubleArray(out, count), 0);
    EXPECT_EQ(count, 5);  // lowered to what the message holds
    EXPECT_EQ(out[4], 5.0);
    double small[3] = {0, 0, 0};
    count = 3;
    EXPECT_EQ(m.findParam("arr").readDoubleArray(small, count), 0);
    EXPECT_EQ(count, 3);  // never more than the caller's room
    EXPECT_EQ(small[2], 3.0);
    count = 3;
    EXPECT_NE(m.findParam("d").readDoubleArray(small, count), 0);

    char buf[16];
    int size = sizeof buf;
    EXPECT_EQ(m.findParam("s").readString(buf, size), 0);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(size, 5);
    char tiny[4];
    size = sizeof tiny;
    EXPECT_EQ(m.findParam("s").readString(tiny, size), CMessage::READ_TRUNCATED);
    EXPECT_STREQ(tiny, "hel");
    std::string s;
    EXPECT_EQ(m.findParam("s").readString(s), 0);
    EXPECT_EQ(s, "hello");
    int64_t ts = 0;
    EXPECT_EQ(m.findParam("osTimeStamp").readTimeStamp(ts), 0);
    EXPECT_GT(ts, 0);
}

TEST(MessageTest, TimeStampsFollowAnInstalledClockUntilItIsRemoved) {
    int64_t simulated = 19000000;
    os_setClock([](void* c) { return *static_cast<int64_t*>(c); }, &simulated);
    CMessage m(1024);
    m.addCurrentTimeStamp("a");
    simulated = 20000000;
    m.addCurrentTimeStamp("b");
    os_setClock(nullptr, nullptr);
    m.addCurrentTimeStamp("c");
    int64_t a = 0, b = 0, c = 0;
    ASSERT_EQ(m.findParam("a").readTimeStamp(a), 0);
    ASSERT_EQ(m.findParam("b").readTimeStamp(b), 0);
    ASSERT_EQ(m.findParam("c").readTimeStamp(c), 0);
    EXPECT_EQ(a, 19000000);
    EXPECT_EQ(b, 20000000);
    EXPECT_GT(c, INT64_C(1600000000) * 1000000000);  // the real-time clock again
}

TEST(MessageTest, WritersRefuseWhatDoesNotFit) {
    CMessage m(28 + 8 + 48 + 4);  // room for exactly one named int
    EXPECT_EQ(m.addInt("a", 1), 0);
    const uint32_t end = m.getEndOffset();
    EXPECT_EQ(m.addInt("b", 2), -1);
    EXPECT_EQ(m.addString("x"), -1);
    EXPECT_NE(m.addCurrentTimeStamp("osTimeStamp"), 0);
    EXPECT_EQ(m.getEndOffset(), end);
    EXPECT_EQ(m.getParamCount(), 1);
    EXPECT_EQ(m.addDoubleArray("n", nullptr, 2), -1);
    m.clear();
    EXPECT_EQ(m.addInt("b", 2), 0);
    EXPECT_EQ(intOf(m.findParam("b")), 2);
}
