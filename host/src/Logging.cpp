// Host logger registry and the capturing logger.
#include "Logging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Echo threshold from OTG_LOG_ECHO. Unset gives 0, and atoi turns non-numeric text into 0 too, so
// such messages are not echoed.
int echoLevelFromEnvironment() {
    const char* v = std::getenv("OTG_LOG_ECHO");
    return v ? std::atoi(v) : 0;
}

// Loggers are held through unique_ptr, so references that GetHostLogger hands out stay valid when
// the vector grows.
struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<CLogger>> loggers;
    int defaultLevel = 7;
    Registry() {
        // Room for 64 loggers, so the vector does not reallocate until a 65th name is requested.
        loggers.reserve(64);
        // The host-header logger and the console logger exist from load on,
        // so their first use in a cycle does not allocate.
        loggers.emplace_back(new CLogger(LARKSPAN_LVT_LOGGER, defaultLevel));
        loggers.emplace_back(new CLogger(OS_LOGGER, defaultLevel));
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

// Built during static initialisation of the host library.
const bool g_registryReady = (registry(), true);
}  // namespace

// A null name is stored as empty, so the strcmp lookup in GetHostLogger never meets null.
CLogger::CLogger(const char* name, int level)
    : m_name(name ? name : ""), m_level(level), m_echoLevel(echoLevelFromEnvironment()) {
    clear();
}

// Enabled levels run from 1 up to the logger's level. Level 0 or a negative level is never
// enabled, so setLevel(1) keeps only level-1 messages.
bool CLogger::IsEnabled(int level) const { return level >= 1 && level <= m_level; }

void CLogger::Log(int level, const char* format, va_list args) {
    if (!IsEnabled(level) || format == nullptr) return;
    // Once kCapacity messages are held, this slot holds the oldest one, which is overwritten.
    Entry& e = m_ring[m_total % kCapacity];
    e.level = level;
    // Formats from a copy so the caller's va_list is left unconsumed.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(e.text, kTextSize, format, copy);
    va_end(copy);
    // A formatting error still counts as an entry, with empty text. Longer texts are cut to
    // kTextSize.
    if (n < 0) e.text[0] = '\0';
    ++m_total;
    if (level <= m_echoLevel) std::fprintf(stderr, "[%s:%d] %s\n", m_name.c_str(), level, e.text);
}

// Entries held, capped at kCapacity, while m_total counts every message since the last clear.
std::size_t CLogger::size() const { return m_total < kCapacity ? m_total : kCapacity; }

const CLogger::Entry& CLogger::entry(std::size_t i) const {
    // Oldest kept message. For example, if kCapacity were 4 and 6 messages were logged, first is 2
    // and entry(0) reads slot 2.
    std::size_t first = m_total < kCapacity ? 0 : m_total - kCapacity;
    return m_ring[(first + i) % kCapacity];
}

// Empty text and level 0 when nothing was logged since the last clear.
const char* CLogger::lastText() const { return m_total ? entry(size() - 1).text : ""; }
int CLogger::lastLevel() const { return m_total ? entry(size() - 1).level : 0; }

// A level of 0 or below matches entries of every level.
std::size_t CLogger::countContaining(const char* text, int level) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size(); ++i) {
        const Entry& e = entry(i);
        if ((level <= 0 || e.level == level) && std::strstr(e.text, text) != nullptr) ++n;
    }
    return n;
}

void CLogger::clear() {
    m_total = 0;
    for (Entry& e : m_ring) {
        e.level = 0;
        e.text[0] = '\0';
    }
}

// Exact-name lookup under the registry lock. An unknown name creates a logger at the current
// default level, and later SetDefaultLevel calls leave existing loggers as they are.
CLogger& Logging::GetHostLogger(const char* name) {
    if (name == nullptr) name = "";
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& l : r.loggers)
        if (std::strcmp(l->getName(), name) == 0) return *l;
    r.loggers.emplace_back(new CLogger(name, r.defaultLevel));
    return *r.loggers.back();
}

ILogger* Logging::GetLogger(const char* name) { return &GetHostLogger(name); }

void Logging::SetDefaultLevel(int level) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.defaultLevel = level;
}

// Empties every ring and leaves every level as it was.
void Logging::ClearAll() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& l : r.loggers) l->clear();
}
