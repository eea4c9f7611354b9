#pragma once
// Host logging: the ILogger interface with its inline wrappers, the host's
// logger (CLogger, which keeps the last lines in a fixed ring so tests can
// read what was logged) and the registry Logging (one logger per name).
// Once a logger exists, logging through it never allocates.
#include <cstdarg>
#include <cstddef>
#include <string>

class ILogger {
public:
    // Levels: 1 fatal, 2 error, 3 warning, 4 array dumps, 5 info, 6 debug, 7 trace.
    enum ELevel { LVL_FATAL = 1, LVL_ERROR = 2, LVL_WARNING = 3, LVL_DUMP = 4,
                  LVL_INFO = 5, LVL_DEBUG = 6, LVL_TRACE = 7 };

    virtual ~ILogger() {}
    // Logs one formatted text at a level (no level test here).
    virtual void Log(int level, const char* format, va_list args) = 0;
    // Whether texts of that level are kept; callers ask before formatting.
    virtual bool IsEnabled(int level) const = 0;

    // Wrappers compiled into the modules. None of them asks IsEnabled.
    void LogMessage(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
    {
        va_list args;
        va_start(args, format);
        Log(level, format, args);
        va_end(args);
    }
#define OTG_LOGGER_WRAPPER(NAME, LEVEL)                      \
    void NAME(const char* format, ...) OTG_LOGGER_FORMAT_ATTR \
    {                                                         \
        va_list args;                                         \
        va_start(args, format);                               \
        Log(LEVEL, format, args);                             \
        va_end(args);                                         \
    }
#if defined(__GNUC__)
#define OTG_LOGGER_FORMAT_ATTR __attribute__((format(printf, 2, 3)))
#else
#define OTG_LOGGER_FORMAT_ATTR
#endif
    OTG_LOGGER_WRAPPER(F, 1)
    OTG_LOGGER_WRAPPER(E, 2)
    OTG_LOGGER_WRAPPER(W, 3)
    OTG_LOGGER_WRAPPER(I, 5)
    OTG_LOGGER_WRAPPER(D, 6)
    OTG_LOGGER_WRAPPER(T, 7)
#undef OTG_LOGGER_WRAPPER
#undef OTG_LOGGER_FORMAT_ATTR
};

// The host's logger. Texts of enabled levels are formatted into a fixed ring
// of the last kCapacity lines (longer texts are cut); disabled levels are
// dropped unformatted. No locking: one logger is used by one task at a time.
class CLogger final : public ILogger {
public:
    static constexpr std::size_t kCapacity = 128;
    static constexpr std::size_t kTextSize = 256;

    struct Entry {
        int level;
        char text[kTextSize];
    };

    explicit CLogger(const char* name, int level);

    void Log(int level, const char* format, va_list args) override;
    bool IsEnabled(int level) const override;

    const char* getName() const { return m_name.c_str(); }
    // Highest enabled level: 0 disables everything, 7 enables everything.
    void setLevel(int level) { m_level = level; }
    int getLevel() const { return m_level; }
    // Texts up to this level are also written to standard error.
    void setEchoLevel(int level) { m_echoLevel = level; }

    // Captured lines: size() is the number kept (at most kCapacity), entry(0)
    // the oldest kept; total() counts every line logged since clear().
    std::size_t size() const;
    std::size_t total() const { return m_total; }
    const Entry& entry(std::size_t i) const;
    const char* lastText() const;
    int lastLevel() const;
    // Number of kept lines containing text (and of that level, when level > 0).
    std::size_t countContaining(const char* text, int level = 0) const;
    bool contains(const char* text, int level = 0) const { return countContaining(text, level) > 0; }
    void clear();

private:
    std::string m_name;
    int m_level;
    int m_echoLevel;
    std::size_t m_total = 0;
    Entry m_ring[kCapacity];
};

// Registry of loggers by name. A logger is created on first request and lives
// until the program ends; later look-ups do not allocate.
class Logging {
public:
    static ILogger* GetLogger(const char* name);
    static ILogger* GetLogger(const std::string& name) { return GetLogger(name.c_str()); }
    static ILogger& GetLoggerRef(const char* name) { return *GetLogger(name); }
    static ILogger& GetLoggerRef(const std::string& name) { return *GetLogger(name.c_str()); }

    // Host-side access (tests, host code): the logger as the concrete class.
    static CLogger& GetHostLogger(const char* name);
    // Level given to loggers created from now on (default 7: all enabled).
    static void SetDefaultLevel(int level);
    // Empties the captured lines of every logger.
    static void ClearAll();
};

// Name of the logger that the host-header code logs on.
#define LARKSPAN_LVT_LOGGER "Larkspan.LVT"
// Name of the logger that receives os_logmsg lines.
#define OS_LOGGER "OS"
