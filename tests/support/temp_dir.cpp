/*
 * mkdtemp replaces the XXXXXX in place and creates the directory; the destructor removes the tree,
 * ignoring errors. write_file creates parent folders, writes the bytes unchanged, sets mode 0755
 * when asked and returns the full path.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace telmor::test {

TempDir::TempDir() {
    std::string pattern = "/tmp/tlm-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write_file(const std::string& relative, const std::string& content,
                                bool executable) const {
    const std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    {
        std::ofstream out(full, std::ios::binary);
        out << content;
    }
    if (executable)
        ::chmod(full.c_str(), 0755);
    return full.string();
}

}  // namespace telmor::test
