// A passthrough file system for the tests of moves on file systems that cannot rename
// without replacing: it shows the folder it is given and refuses every rename that carries
// flags (RENAME_NOREPLACE among them) with EINVAL, as exfat-fuse and bindfs do. With
// `-o nolinks` it also refuses hard links with EPERM, as exFAT and FAT do; with
// `-o nocreate` it makes no new files either (EPERM).
//
//   quillory_flagless_fs SOURCE MOUNTPOINT [-f] [-o nolinks,nocreate,...]
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Options {
    const char* source = nullptr;
    int noLinks = 0;
    int noCreate = 0;
};
Options options;
int sourceFd = -1;

const fuse_opt optionSpecs[] = {
    {"nolinks", offsetof(Options, noLinks), 1},
    {"nocreate", offsetof(Options, noCreate), 1},
    FUSE_OPT_END,
};

// The path below the source folder, relative to it ("." for the root).
std::string inner(const char* path) {
    while (*path == '/') ++path;
    return *path ? std::string(path) : std::string(".");
}

int fail() { return -errno; }

int getattrOp(const char* path, struct stat* st, fuse_file_info*) {
    return ::fstatat(sourceFd, inner(path).c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int readlinkOp(const char* path, char* buf, size_t size) {
    const ssize_t n = ::readlinkat(sourceFd, inner(path).c_str(), buf, size - 1);
    if (n < 0) return fail();
    buf[n] = '\0';
    return 0;
}

int readdirOp(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const int fd = ::openat(sourceFd, inner(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return -err;
    }
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) break;
    }
    ::closedir(dir);
    return 0;
}

int mkdirOp(const char* path, mode_t mode) { return ::mkdirat(sourceFd, inner(path).c_str(), mode) == 0 ? 0 : fail(); }
int unlinkOp(const char* path) { return ::unlinkat(sourceFd, inner(path).c_str(), 0) == 0 ? 0 : fail(); }
int rmdirOp(const char* path) { return ::unlinkat(sourceFd, inner(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : fail(); }
int symlinkOp(const char* target, const char* path) {
    return ::symlinkat(target, sourceFd, inner(path).c_str()) == 0 ? 0 : fail();
}

int renameOp(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) return -EINVAL;
    return ::renameat(sourceFd, inner(from).c_str(), sourceFd, inner(to).c_str()) == 0 ? 0 : fail();
}

int linkOp(const char* from, const char* to) {
    if (options.noLinks) return -EPERM;
    return ::linkat(sourceFd, inner(from).c_str(), sourceFd, inner(to).c_str(), 0) == 0 ? 0 : fail();
}

int chmodOp(const char* path, mode_t mode, fuse_file_info*) {
    return ::fchmodat(sourceFd, inner(path).c_str(), mode, 0) == 0 ? 0 : fail();
}
int chownOp(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    return ::fchownat(sourceFd, inner(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}
int truncateOp(const char* path, off_t size, fuse_file_info* fi) {
    if (fi) return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : fail();
    const int fd = ::openat(sourceFd, inner(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail();
    const int rc = ::ftruncate(fd, size) == 0 ? 0 : fail();
    ::close(fd);
    return rc;
}
int utimensOp(const char* path, const struct timespec tv[2], fuse_file_info*) {
    return ::utimensat(sourceFd, inner(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int createOp(const char* path, mode_t mode, fuse_file_info* fi) {
    if (options.noCreate) return -EPERM;
    const int fd = ::openat(sourceFd, inner(path).c_str(), fi->flags | O_CLOEXEC, mode);
    if (fd < 0) return fail();
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}
int openOp(const char* path, fuse_file_info* fi) {
    if (options.noCreate && (fi->flags & O_CREAT)) return -EPERM;
    const int fd = ::openat(sourceFd, inner(path).c_str(), fi->flags | O_CLOEXEC);
    if (fd < 0) return fail();
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}
int readOp(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? fail() : static_cast<int>(n);
}
int writeOp(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? fail() : static_cast<int>(n);
}
int statfsOp(const char*, struct statvfs* st) { return ::fstatvfs(sourceFd, st) == 0 ? 0 : fail(); }
int releaseOp(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}
int fsyncOp(const char*, int dataOnly, fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    return (dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : fail();
}
off_t lseekOp(const char*, off_t offset, int whence, fuse_file_info* fi) {
    const off_t at = ::lseek(static_cast<int>(fi->fh), offset, whence);
    return at < 0 ? fail() : at;
}

void* initOp(fuse_conn_info*, fuse_config* config) {
    config->use_ino = 1;  // the source's inode numbers, so identities stay what they are
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    // The first argument that is no option is the source folder; the rest go to libfuse.
    const auto take = [](void* data, const char* arg, int key, fuse_args*) -> int {
        auto* o = static_cast<Options*>(data);
        if (key == FUSE_OPT_KEY_NONOPT && !o->source) {
            o->source = arg;
            return 0;
        }
        return 1;
    };
    if (fuse_opt_parse(&args, &options, optionSpecs, take) != 0 || !options.source) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [-f] [-o nolinks,nocreate]\n", argv[0]);
        return 2;
    }
    sourceFd = ::open(options.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sourceFd < 0) {
        std::perror(options.source);
        return 1;
    }
    fuse_operations ops{};
    ops.getattr = getattrOp;
    ops.readlink = readlinkOp;
    ops.readdir = readdirOp;
    ops.mkdir = mkdirOp;
    ops.unlink = unlinkOp;
    ops.rmdir = rmdirOp;
    ops.symlink = symlinkOp;
    ops.rename = renameOp;
    ops.link = linkOp;
    ops.chmod = chmodOp;
    ops.chown = chownOp;
    ops.truncate = truncateOp;
    ops.utimens = utimensOp;
    ops.create = createOp;
    ops.open = openOp;
    ops.read = readOp;
    ops.write = writeOp;
    ops.statfs = statfsOp;
    ops.release = releaseOp;
    ops.fsync = fsyncOp;
    ops.lseek = lseekOp;
    ops.init = initOp;
    const int rc = fuse_main(args.argc, args.argv, &ops, nullptr);
    fuse_opt_free_args(&args);
    return rc;
}
