#include "runtime/platform.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <shlobj.h>
#include <winsock2.h>
#endif

namespace SkyrimVR_Korvane::platform {

bool StartSocketLayer() {
#ifdef _WIN32
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
#else
    return true;
#endif
}

std::string DocumentsFolder() {
#ifdef _WIN32
    // Shell folder 5 (personal documents), created when missing.
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return path;
#else
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    std::string documents = JoinPath({home, "Documents"});
    return CreateFolders(documents) ? documents : std::string{};
#endif
}

bool CreateFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

bool FileExists(const std::string& path) {
#ifdef _WIN32
    struct _stat64 status;
    return _stat64(path.c_str(), &status) == 0;
#else
    struct stat status;
    return stat(path.c_str(), &status) == 0;
#endif
}

std::string JoinPath(std::initializer_list<std::string> pieces) {
    std::string joined;
    for (const std::string& piece : pieces) {
        if (!joined.empty() && joined.back() != kPathSeparator) {
            joined += kPathSeparator;
        }
        joined += piece;
    }
    return joined;
}

}  // namespace SkyrimVR_Korvane::platform
