#pragma once

#include <string>

// Operating-system specifics, kept in one place. The plugin's real target is Windows; the Linux
// side is what runs here.
namespace SkyrimVR_Korvane::platform {

// The separator between folders in a path on this platform.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Starts the sockets layer (Windows sockets 2.2 on Windows; nothing to do elsewhere).
bool StartSocketLayer();

// The current user's documents folder, created when missing; empty when it cannot be found.
std::string DocumentsFolder();

// Creates every missing folder of `path` (a folder path). True when the folder exists afterwards.
bool CreateFolders(const std::string& path);

// True when the file-status query on `path` succeeds.
bool FileExists(const std::string& path);

// Joins path pieces with the platform's separator: JoinPath({"a", "b"}) is "a/b" here.
std::string JoinPath(std::initializer_list<std::string> pieces);

}  // namespace SkyrimVR_Korvane::platform
