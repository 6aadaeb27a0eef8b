/*
 * Makes a uniquely named folder at construction, hands out files and names inside it, and deletes
 * the tree at destruction; when the folder could not be made, folder_ stays empty and the later
 * calls fail or do nothing.
 */
#include "psTempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An unset or empty TMPDIR falls back to /tmp. Trailing slashes go, so "/var/tmp//" gives
// "/var/tmp", while a lone "/" stays.
std::string TempRoot() {
    const char* t = std::getenv("TMPDIR");
    std::string root = (t && *t) ? t : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

}  // namespace

psTempFolder::psTempFolder(const std::string& prefix) {
    std::string pattern = TempRoot() + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) folder_ = buf.data();
}

psTempFolder::~psTempFolder() {
    if (folder_.empty()) return;
    // With an error code, remove_all reports a filesystem error instead of throwing it out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

bool psTempFolder::MakeFile(const std::string& prefix, const std::string& suffix, std::string& path) {
    if (folder_.empty()) return false;
    std::string pattern = folder_ + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The suffix length tells mkstemps where the six X's end: with ".tap" it skips the last 4
    // characters.
    const int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return false;
    ::close(fd);
    path = buf.data();
    return true;
}

bool psTempFolder::MakeName(const std::string& prefix, const std::string& suffix, std::string& path) {
    if (folder_.empty()) return false;
    // Nobody else can write into the folder, so a name free now stays free.
    for (;;) {
        std::string candidate = folder_ + "/" + prefix + std::to_string(++counter_) + suffix;
        struct stat st;
        // lstat does not follow links, so a dangling link still counts as a taken name.
        if (::lstat(candidate.c_str(), &st) != 0) {
            path = std::move(candidate);
            return true;
        }
    }
}
