/*
 * Makes writes to a folder fail on purpose and checks what such failures leave behind.
 * troubleMeans finds out what the machine allows, and a TroubleDir then goes through begin(),
 * enter() in the child process, and end(). begin() must come before enter(), which does nothing
 * while no trouble is active. The two checking functions return an empty string when all is well,
 * so a test can compare with that and show the text otherwise.
 */
#include "support/disk_trouble.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "support/support.h"

namespace TestSupport {
namespace {

// 256 KiB is 64 blocks of the 4096 bytes fillUp writes at a time, so filling it is quick.
constexpr const char* tmpfsOptions = "size=256k,mode=0755";
// Passed again at each remount, because a remount replaces these flags and would drop the ones
// left out.
constexpr unsigned long mountFlags = MS_NOSUID | MS_NODEV;

std::string filler(const std::string& dir) { return dir + "/filler"; }

// Writes zeros to `path` until the file system has no page left.
void fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    const std::string block(4096, '\0');
    // A write may be cut short by the last free space; the next one then fails and ends the loop.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Saved first because close may change errno.
    const int err = errno;
    ::close(fd);
    // Any other error means that there is still room, and a test on this folder would prove
    // nothing.
    if (err != ENOSPC) throw std::runtime_error("the filler stopped short of a full disk");
}

// Drops the capabilities that let root write where permission bits forbid it.
void dropOverrides() {
    // Version 3 splits each capability set into two 32-bit words, hence the array of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // This runs in the child, so a failure leaves by _exit, without exit handlers or destructors.
    // The codes 90, 91 and 92 tell which call failed.
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(90);
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // The word is cap / 32 and the bit cap % 32: CAP_FOWNER is 3, so bit 3 of data[0] is
        // cleared. Clearing the permitted set as well keeps the process from raising the
        // capability again.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(91);
}

void setModes(const std::string& dir, mode_t dirMode, mode_t fileMode) {
    // Only regular files directly in the folder change; subfolders keep their modes.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) ::chmod(e.path().c_str(), fileMode);
    ::chmod(dir.c_str(), dirMode);
}

std::string rowText(const std::vector<std::string>& fields) {
    std::string s;
    for (const auto& f : fields) s += (s.empty() ? "" : " | ") + f;
    return s;
}

}  // namespace

std::string meansName(Means means) { return means == Means::mount ? "a small tmpfs" : "process limits"; }

std::vector<Means> troubleMeans() {
    // Probed once per process by a real mount. The unmount comes before the return, since probe's
    // destructor could not remove a folder that is still a mount point.
    static const bool canMount = [] {
        TempDir probe;
        if (::mount("tmpfs", probe.str().c_str(), "tmpfs", mountFlags, tmpfsOptions) != 0) return false;
        ::umount2(probe.str().c_str(), MNT_DETACH);
        return true;
    }();
    if (canMount) return {Means::mount, Means::limits};
    return {Means::limits};
}

TroubleDir::TroubleDir(std::string path, Means means) : path_(std::move(path)), means_(means) {
    fs::create_directories(path_);
    if (means_ == Means::mount) {
        if (::mount("tmpfs", path_.c_str(), "tmpfs", mountFlags, tmpfsOptions) != 0)
            throw std::runtime_error("mount of a tmpfs refused");
        // Set only after the mount succeeded, so the destructor unmounts nothing that was not
        // mounted here.
        mounted_ = true;
    }
}

TroubleDir::~TroubleDir() {
    if (active_) end();
    // A plain unmount fails while something in the folder is still open; the detached one takes it
    // out of the tree at once and finishes when the last use ends.
    if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
}

void TroubleDir::begin(Trouble trouble, off_t sizeLimit) {
    trouble_ = trouble;
    sizeLimit_ = sizeLimit;
    // Set before anything is done to the folder, so that the destructor still calls end() when
    // fillUp throws and leaves its filler behind.
    active_ = true;
    if (means_ == Means::mount) {
        if (trouble == Trouble::full)
            fillUp(filler(path_));
        else if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | mountFlags, tmpfsOptions) != 0)
            throw std::runtime_error("remount read-only refused");
    } else if (trouble == Trouble::readOnly) {
        // A full folder under limits needs nothing here, as that limit belongs to the child and is
        // set in enter().
        setModes(path_, 0555, 0444);
    }
}

void TroubleDir::enter() const {
    if (means_ != Means::limits || !active_) return;
    if (trouble_ == Trouble::full) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the size of each file, not for their sum. Lowering the hard limit
        // too keeps an ordinary process from raising it again.
        const rlimit limit{static_cast<rlim_t>(sizeLimit_), static_cast<rlim_t>(sizeLimit_)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(92);
    } else {
        dropOverrides();
    }
}

void TroubleDir::end() {
    active_ = false;
    if (means_ == Means::mount) {
        if (trouble_ == Trouble::full)
            ::unlink(filler(path_).c_str());
        else if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | mountFlags, tmpfsOptions) != 0)
            throw std::runtime_error("remount read-write refused");
    } else if (trouble_ == Trouble::readOnly) {
        // The modes are set, not restored: a file that was 0600 before begin() is 0644 now.
        setModes(path_, 0755, 0644);
    }
}

std::string onlyWholeRowsAdded(const std::string& before, const std::string& after) {
    if (!after.starts_with(before)) return "the old bytes were changed";
    std::string added = after.substr(before.size());
    // Adding nothing is a valid outcome of a failed write.
    if (added.empty()) return {};
    if (!added.ends_with('\n')) return "a row was cut short: " + added;
    // With no old text the header must come first. It is cut off here so that only rows reach the
    // field count below.
    if (before.empty()) {
        const std::string header = std::string(Engine::logHeader) + "\n";
        if (!added.starts_with(header)) return "a new log without its header";
        added.erase(0, header.size());
    }
    for (const auto& row : Engine::parseCSV(added))
        if (row.size() != 6) return "a row of " + std::to_string(row.size()) + " fields: " + rowText(row);
    return {};
}

std::string everyFileAccountedFor(const std::vector<std::pair<std::string, std::string>>& original,
                                  const std::vector<LogRow>& rows) {
    std::string problems;
    for (const auto& [path, content] : original) {
        // The contents must differ between files, or another file moved to this path would pass
        // for the original.
        if (fs::exists(path) && readFile(path) == content) continue;
        bool found = false;
        for (const auto& r : rows)
            if (r.status == Engine::RowStatus::renamed() && r.oldPath == path && fs::exists(r.newPath) &&
                readFile(r.newPath) == content)
                found = true;
        if (!found) problems += path + " is neither under its old name nor under a recorded new one\n";
    }
    return problems;
}

}  // namespace TestSupport
