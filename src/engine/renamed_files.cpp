#include "engine/renamed_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/fd.h"
#include "base/log.h"
#include "base/paths.h"
#include "engine/rename_log.h"

namespace Engine {
namespace {

constexpr std::size_t readLimit = std::size_t(256) << 20;

std::string filePath() { return Paths::join(Paths::appSupport(), "Renamed files.csv"); }

}  // namespace

std::string fileIdentity(const std::string& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0 ||
        !(st.stx_mask & STATX_INO))
        return {};
    std::string id = std::to_string(st.stx_ino);
    if (st.stx_mask & STATX_BTIME)
        id += "@" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
    return id;
}

void recordRenamed(const std::string& runDate, const std::string& newPath, const std::string& identity) {
    if (identity.empty()) return;
    const std::string line = csvQuote(runDate) + "," + csvQuote(newPath) + "," + csvQuote(identity) + "\n";
    const auto fd = Fd::open(filePath(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK, 0600);
    if (!fd) return Log::failure("could not record a rename in " + filePath(), fd.error());
    struct stat st {};
    // One write of a whole line: a reader sees it whole or not at all.
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (const auto written = fd->writeAll(line); !written)
        Log::failure("could not record a rename in " + filePath(), written.error());
}

std::unordered_map<std::string, std::vector<std::string>> renamedOn(const std::string& runDate) {
    std::unordered_map<std::string, std::vector<std::string>> ids;
    const auto text = readSmallFile(filePath(), readLimit);
    if (!text) return ids;
    for (auto& row : parseCSV(*text))
        if (row.size() == 3 && row[0] == runDate) ids[std::move(row[1])].push_back(std::move(row[2]));
    return ids;
}

}  // namespace Engine
