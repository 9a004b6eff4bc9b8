// A temporary folder removed with its files at the end of a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zk::testing {

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/zk-batch-XXXXXX";
        // If mkdtemp fails, the folder falls back to /tmp.
        path_ = ::mkdtemp(name) != nullptr ? name : "/tmp";
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // An empty name gives the folder itself; any other name is joined to it with "/".
    std::string path(const std::string& name = {}) const { return name.empty() ? path_ : path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    // The temporary stream truncates an existing file and closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zk::testing
