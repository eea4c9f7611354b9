/*
 * Creates a unique /tmp directory with mkdtemp and removes it recursively on destruction. Before
 * removing it, the destructor returns to the working directory saved by the first successful
 * enter(). Creation failure leaves path() empty and makes enter() return false, and removal errors
 * are ignored.
 */
#include "TempFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) m_path = pattern;
}

TempFolder::~TempFolder() {
    if (!m_previous.empty()) (void)chdir(m_previous.c_str());
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

bool TempFolder::enter() {
    if (m_path.empty()) return false;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error || chdir(m_path.c_str()) != 0) return false;
    if (m_previous.empty()) m_previous = current.string();
    return true;
}

}  // namespace testsupport
