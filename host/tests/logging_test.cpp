// Loggers per name, levels and capture, the console log and the bounded
// formatter; logging allocates nothing once the logger exists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AllocCounter.h"
#include "Logging.h"
#include "OsServices.h"

TEST(LoggingTest, OneLoggerPerName) {
    // The same name gives the same logger whether it is passed as const char* or std::string, and
    // GetLoggerRef and GetHostLogger reach that same object.
    ILogger* a = Logging::GetLogger("instance_a");
    ILogger* b = Logging::GetLogger(std::string("instance_b"));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Logging::GetLogger(std::string("instance_a")));
    EXPECT_EQ(&Logging::GetLoggerRef("instance_a"), a);
    EXPECT_STREQ(Logging::GetHostLogger("instance_b").getName(), "instance_b");
}

TEST(LoggingTest, LevelsAndWrappers) {
    CLogger& log = Logging::GetHostLogger("levels");
    // Level 7 enables every level. The wrappers F, E, W, I, D and T log at 1, 2, 3, 5, 6 and 7,
    // with LogMessage(4) filling level 4.
    log.setLevel(7);
    log.clear();
    ILogger& l = log;
    l.F("f%d", 1);
    l.E("e%d", 2);
    l.W("w%d", 3);
    l.LogMessage(4, "dump %s", "x");
    l.I("i%d", 5);
    l.D("d%d", 6);
    l.T("t%d", 7);
    const char* texts[] = {"f1", "e2", "w3", "dump x", "i5", "d6", "t7"};
    ASSERT_EQ(log.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(log.entry(i).level, i + 1);
        EXPECT_STREQ(log.entry(i).text, texts[i]);
    }

    log.setLevel(3);
    // With level 3 only levels 1 to 3 are enabled; 0 and 8 never are.
    for (int level = 0; level <= 8; ++level) EXPECT_EQ(l.IsEnabled(level), level >= 1 && level <= 3) << level;
    log.clear();
    l.I("dropped");
    l.W("kept");
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(log.contains("kept", 3));
    EXPECT_FALSE(log.contains("kept", 2));
    // Level 0 turns off even F, so total stays at the single "kept" line logged since clear.
    log.setLevel(0);
    l.F("nothing");
    EXPECT_EQ(log.total(), 1u);
}

TEST(LoggingTest, RingKeepsTheLastLines) {
    CLogger& log = Logging::GetHostLogger("ring");
    log.setLevel(7);
    log.clear();
    for (std::size_t i = 0; i < CLogger::kCapacity + 5; ++i) log.LogMessage(5, "line %zu", i);
    EXPECT_EQ(log.size(), CLogger::kCapacity);
    EXPECT_EQ(log.total(), CLogger::kCapacity + 5);
    EXPECT_STREQ(log.entry(0).text, "line 5");
    EXPECT_EQ(std::string(log.lastText()), "line " + std::to_string(CLogger::kCapacity + 4));
    // A text longer than a ring line is cut, not overflowed.
    std::string longText(1000, 'x');
    log.LogMessage(5, "%s", longText.c_str());
    // The 1000-character text is cut to kTextSize − 1 characters plus its terminator.
    EXPECT_EQ(std::strlen(log.lastText()), CLogger::kTextSize - 1);
}

TEST(LoggingTest, ConsoleLogIsCaptured) {
    CLogger& os = Logging::GetHostLogger(OS_LOGGER);
    os.clear();
    // os_logmsg writes into the OS_LOGGER logger at the level it is given.
    os_logmsg(2, "failed %d", 3);
    os_logmsg(6, "debug");
    EXPECT_TRUE(os.contains("failed 3", 2));
    EXPECT_TRUE(os.contains("debug", 6));
}

TEST(LoggingTest, SnprintfReturnsTheLengthWritten) {
    struct Case {
        std::size_t size;
        const char* text;
        int result;
        const char* buffer;
    } cases[] = {
        {16, "hello", 5, "hello"},
        {6, "hello", 5, "hello"},   // exactly fits with its terminator
        {5, "hello", 4, "hell"},    // cut: the length actually written
        {2, "hello", 1, "h"},
        {1, "hello", 0, ""},
        {16, "", 0, ""},
    };
    for (const Case& c : cases) {
        char buf[16];
        // Filling with '#' makes a missing terminator show up. Unlike standard snprintf, the
        // result is the length written: size 5 with "hello" gives "hell" and 4.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(os_snprintf(buf, c.size, "%s", c.text), c.result) << c.size;
        EXPECT_STREQ(buf, c.buffer) << c.size;
    }
    char untouched = '#';
    // Size 0 touches nothing and returns 0; a null buffer also returns 0.
    EXPECT_EQ(os_snprintf(&untouched, 0, "%s", "x"), 0);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(os_snprintf(nullptr, 10, "%s", "x"), 0);

    // Callers add the results to a running length: it never passes the end.
    char line[32];
    std::memset(line, 0, sizeof line);
    int len = 0;
    // Each entry is at least 10 characters, so the line fills up; because each result is the
    // length written, len stops at 31 and line + len never passes the last byte.
    for (int i = 0; i < 20; ++i) len += os_snprintf(line + len, sizeof line - len, "%d.123456; ", i);
    EXPECT_EQ(len, static_cast<int>(sizeof line) - 1);
    EXPECT_EQ(line[sizeof line - 1], '\0');
}

TEST(LoggingTest, LoggingAllocatesNothing) {
    CLogger& log = Logging::GetHostLogger("quiet_cycle");
    log.setLevel(7);
    ILogger* l = Logging::GetLogger("quiet_cycle");
    // Both loggers are created before counting, so the scope sees only steady logging.
    Logging::GetHostLogger(OS_LOGGER);
    char buf[64];
    alloc_counter::Scope scope;
    for (int i = 0; i < 1000; ++i) {
        ILogger& lvt = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
        if (lvt.IsEnabled(6)) l->LogMessage(6, "%s: cycle %d value %f", "activeExecute", i, i * 0.5);
        l->E("%s: error %d", "estimate", i);
        l->T("trace");
        os_logmsg(5, "console %d", i);
        os_snprintf(buf, sizeof buf, "%d; %f", i, 1.0 / (i + 1));
        Logging::GetLogger("quiet_cycle");
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // Each cycle writes E and T to this logger; the level-6 line is written only when the LVT
    // logger enables level 6.
    EXPECT_GE(log.total(), 3000u);
    // The counter does see the host library's allocations: a new logger allocates.
    alloc_counter::Scope creation;
    Logging::GetLogger("created_here");
    // Creating a new logger does allocate, so the counter sees the library's allocations and the
    // zero above means something.
    EXPECT_GT(creation.allocations(), 0u);
}
