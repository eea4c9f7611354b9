#pragma once
// Test support: a fresh folder under /tmp for the files a test writes. The
// folder and everything in it are removed when the object goes; a test that
// entered it (relative output paths) is back in its previous working folder
// first.
#include <string>

namespace testsupport {

class TempFolder {
public:
    // Creates /tmp/<prefix>XXXXXX; path() is empty when that failed.
    explicit TempFolder(const char* prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Makes the folder the working folder until the object goes.
    bool enter();

private:
    std::string m_path;
    std::string m_previous;  // working folder before enter()
};

}  // namespace testsupport
