#pragma once
// A folder in disk trouble: full, or read-only, for tests of what a failed write leaves
// behind. Two real means give the trouble:
//   - mount: the folder is a small tmpfs of its own, filled to the last page or remounted
//     read-only (needs root with CAP_SYS_ADMIN);
//   - limits: the process that meets the trouble (a child) may not grow any file past a
//     size (RLIMIT_FSIZE with SIGXFSZ ignored: writes fail with EFBIG), or has lost the
//     capabilities that let root ignore permission bits while the folder and its files are
//     made read-only (EACCES).
// Tests run every case under each means the machine allows; limits always work.
#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/rename_log.h"

namespace TestSupport {

enum class Means { mount, limits };
enum class Trouble { full, readOnly };

std::string meansName(Means means);

// The means this machine allows: mount (when a tmpfs can be mounted) and limits.
std::vector<Means> troubleMeans();

// A folder at `path` (created) that can be put in trouble; with the mount means a 256 KiB
// tmpfs is mounted there, and unmounted again when the object goes.
class TroubleDir {
public:
    TroubleDir(std::string path, Means means);
    ~TroubleDir();
    TroubleDir(const TroubleDir&) = delete;
    TroubleDir& operator=(const TroubleDir&) = delete;

    const std::string& path() const { return path_; }

    // Puts the folder in trouble, as seen by a process that calls enter(). For a full
    // folder under limits, `sizeLimit` is the size no file may grow past (the other means
    // ignore it).
    void begin(Trouble trouble, off_t sizeLimit = 0);
    // Called in the child process that is to meet the trouble (the limits means acts only
    // on the calling process).
    void enter() const;
    // Ends the trouble: space freed, folder writable again.
    void end();

private:
    std::string path_;
    Means means_;
    bool mounted_ = false;
    Trouble trouble_ = Trouble::full;
    off_t sizeLimit_ = 0;
    bool active_ = false;
};

// The text `after` is `before` with nothing but whole log rows of six fields added (a log
// that did not exist may also get its header line). Empty when so, else what is wrong.
std::string onlyWholeRowsAdded(const std::string& before, const std::string& after);

// Every file of `original` (path -> unique content) is either under its old path with its
// content, or under the new path of a "renamed" row of `rows` for it. Empty when so, else
// what is wrong.
std::string everyFileAccountedFor(const std::vector<std::pair<std::string, std::string>>& original,
                                  const std::vector<LogRow>& rows);

}  // namespace TestSupport
