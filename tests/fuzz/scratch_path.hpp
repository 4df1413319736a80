#pragma once
// A path in /tmp of this fuzzing process's own, removed (file or folder)
// when the process ends. A destructor rather than an atexit handler: the
// handler would run after the path string's own destructor.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace pemtic::fuzz {

struct ScratchPath {
    ScratchPath(std::string_view stem, std::string_view extension)
        : path("/tmp/pemtic-" + std::string(stem) + "-" + std::to_string(::getpid()) + std::string(extension)) {}
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;
    ~ScratchPath() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    const std::string path;
};

}  // namespace pemtic::fuzz
