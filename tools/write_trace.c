/* A preloaded library that records every change a process makes to the files under one
 * folder, in order, with the flushes among them, so that tools/power_cut.py can rebuild what
 * a power cut at any moment may leave on disk.
 *
 *   LD_PRELOAD=libquillory_write_trace.so WRITE_TRACE_ROOT=/tmp/x WRITE_TRACE_FILE=/tmp/t quillory ...
 *
 * Each record is one line of fields apart by tabs, written whole with one write to
 * WRITE_TRACE_FILE (opened for appending, so the processes a command starts add to the same
 * trace in order):
 *
 *   C ino path             a file made at path (open with O_CREAT, mkostemp)
 *   W ino offset hex       bytes written at offset
 *   T ino length           the file cut or extended to length
 *   R ino from to          a rename (the moved entry's inode)
 *   L ino from to          a hard link
 *   U ino path             an unlink
 *   M path                 a folder made
 *   D path                 a folder removed
 *   S ino                  fsync or fdatasync of a file
 *   Y path                 fsync of a folder
 *
 * Paths are absolute (relative ones are taken against the working folder or the descriptor
 * they are relative to) and hold no tab or line feed (a change to such a path is not recorded).
 * Descriptors are followed from their open to their close; one made by dup is not.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_FDS 65536

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char root[PATH_MAX];
static size_t rootLength;
static int traceFd = -1;
static int ready;

/* What is known of a followed descriptor. */
struct Followed {
    unsigned char followed, directory;
    ino_t ino;
    char* path; /* for folders */
};
static struct Followed fds[MAX_FDS];

#define REAL(name) ((__typeof__(&name))real(#name))

static void* real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        static const char message[] = "write_trace: a libc function is missing\n";
        syscall(SYS_write, 2, message, sizeof message - 1);
        abort();
    }
    return f;
}

static void setUp(void) {
    if (ready) return;
    ready = 1;
    const char* r = getenv("WRITE_TRACE_ROOT");
    const char* t = getenv("WRITE_TRACE_FILE");
    if (!r || !t || strlen(r) >= sizeof root - 1) return;
    strcpy(root, r);
    rootLength = strlen(root);
    while (rootLength > 1 && root[rootLength - 1] == '/') root[--rootLength] = '\0';
    traceFd = (int)syscall(SYS_openat, AT_FDCWD, t, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

/* One whole record, written with a single system call. */
static void emit(const char* text, size_t length) {
    size_t done = 0;
    while (done < length) {
        const long n = syscall(SYS_write, traceFd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += (size_t)n;
    }
}

static void emitf(const char* format, ...) {
    char line[2 * PATH_MAX + 64];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && (size_t)n < sizeof line) emit(line, (size_t)n);
}

/* The absolute form of `path` relative to `dirfd` in `out`; 0 when it cannot be made. */
static int absolute(int dirfd, const char* path, char* out) {
    if (!path) return 0;
    if (path[0] == '/') {
        if (strlen(path) >= PATH_MAX) return 0;
        strcpy(out, path);
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) return 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            if (n <= 0) return 0;
            base[n] = '\0';
        }
        if (snprintf(out, PATH_MAX, "%s/%s", base, path) >= PATH_MAX) return 0;
    }
    return strpbrk(out, "\t\n") == NULL;
}

static int underRoot(const char* path) {
    return traceFd >= 0 && strncmp(path, root, rootLength) == 0 &&
           (path[rootLength] == '/' || path[rootLength] == '\0');
}

static void follow(int fd, const char* path) {
    if (fd < 0 || fd >= MAX_FDS) return;
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    free(fds[fd].path);
    fds[fd].followed = 1;
    fds[fd].directory = S_ISDIR(st.st_mode) != 0;
    fds[fd].ino = st.st_ino;
    fds[fd].path = fds[fd].directory ? strdup(path) : NULL;
}

static struct Followed* followed(int fd) { return fd >= 0 && fd < MAX_FDS && fds[fd].followed ? &fds[fd] : NULL; }

/* open and its kin: records a file made, and a file cut to nothing by O_TRUNC. */
static int opened(int dirfd, const char* path, int flags, mode_t mode, int (*call)(int, const char*, int, mode_t)) {
    pthread_mutex_lock(&lock);
    setUp();
    char full[PATH_MAX];
    const int watched = traceFd >= 0 && absolute(dirfd, path, full) && underRoot(full);
    struct stat before;
    const int existed = watched && fstatat(dirfd, path, &before, 0) == 0;
    const int fd = call(dirfd, path, flags, mode);
    const int saved = errno;
    if (fd >= 0 && watched) {
        follow(fd, full);
        struct Followed* f = followed(fd);
        if (f && !f->directory) {
            if (!existed)
                emitf("C\t%lu\t%s\n", (unsigned long)f->ino, full);
            else if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY)
                emitf("T\t%lu\t0\n", (unsigned long)f->ino);
        }
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return fd;
}

static int callOpenat(int dirfd, const char* path, int flags, mode_t mode) {
    return REAL(openat)(dirfd, path, flags, mode);
}

static mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(AT_FDCWD, path, flags, mode, callOpenat);
}
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(AT_FDCWD, path, flags, mode, callOpenat);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(dirfd, path, flags, mode, callOpenat);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return opened(dirfd, path, flags, mode, callOpenat);
}
int creat(const char* path, mode_t mode) {
    return opened(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, callOpenat);
}
int creat64(const char* path, mode_t mode) { return creat(path, mode); }

static int made(int fd, const char* path) {
    const int saved = errno;
    pthread_mutex_lock(&lock);
    setUp();
    char full[PATH_MAX];
    if (fd >= 0 && absolute(AT_FDCWD, path, full) && underRoot(full)) {
        follow(fd, full);
        if (followed(fd)) emitf("C\t%lu\t%s\n", (unsigned long)fds[fd].ino, full);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return fd;
}
int mkostemp(char* path, int flags) { return made(REAL(mkostemp)(path, flags), path); }
int mkostemp64(char* path, int flags) { return made(REAL(mkostemp64)(path, flags), path); }
int mkstemp(char* path) { return made(REAL(mkstemp)(path), path); }
int mkstemp64(char* path) { return made(REAL(mkstemp64)(path), path); }

int close(int fd) {
    pthread_mutex_lock(&lock);
    if (fd >= 0 && fd < MAX_FDS) {
        fds[fd].followed = 0;
        free(fds[fd].path);
        fds[fd].path = NULL;
    }
    const int rc = REAL(close)(fd);
    const int saved = errno;
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}

static void emitWrite(ino_t ino, off_t offset, const void* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    char head[64];
    const int n = snprintf(head, sizeof head, "W\t%lu\t%lld\t", (unsigned long)ino, (long long)offset);
    char* line = malloc((size_t)n + 2 * length + 1);
    if (!line) return;
    memcpy(line, head, (size_t)n);
    const unsigned char* bytes = data;
    for (size_t i = 0; i < length; ++i) {
        line[n + 2 * i] = digits[bytes[i] >> 4];
        line[n + 2 * i + 1] = digits[bytes[i] & 0xf];
    }
    line[n + 2 * length] = '\n';
    emit(line, (size_t)n + 2 * length + 1);
    free(line);
}

ssize_t write(int fd, const void* data, size_t length) {
    if (!followed(fd)) return REAL(write)(fd, data, length);
    pthread_mutex_lock(&lock);
    const ssize_t n = REAL(write)(fd, data, length);
    const int saved = errno;
    struct Followed* f = followed(fd);
    if (n > 0 && f) emitWrite(f->ino, lseek(fd, 0, SEEK_CUR) - n, data, (size_t)n);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return n;
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
    if (!followed(fd)) return REAL(pwrite)(fd, data, length, offset);
    pthread_mutex_lock(&lock);
    const ssize_t n = REAL(pwrite)(fd, data, length, offset);
    const int saved = errno;
    struct Followed* f = followed(fd);
    if (n > 0 && f) emitWrite(f->ino, offset, data, (size_t)n);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return n;
}
ssize_t pwrite64(int fd, const void* data, size_t length, off_t offset) { return pwrite(fd, data, length, offset); }

ssize_t writev(int fd, const struct iovec* parts, int count) {
    if (!followed(fd)) return REAL(writev)(fd, parts, count);
    pthread_mutex_lock(&lock);
    const ssize_t n = REAL(writev)(fd, parts, count);
    const int saved = errno;
    struct Followed* f = followed(fd);
    if (n > 0 && f) {
        off_t at = lseek(fd, 0, SEEK_CUR) - n;
        size_t left = (size_t)n;
        for (int i = 0; i < count && left > 0; ++i) {
            const size_t part = parts[i].iov_len < left ? parts[i].iov_len : left;
            emitWrite(f->ino, at, parts[i].iov_base, part);
            at += (off_t)part;
            left -= part;
        }
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return n;
}

int ftruncate(int fd, off_t length) {
    if (!followed(fd)) return REAL(ftruncate)(fd, length);
    pthread_mutex_lock(&lock);
    const int rc = REAL(ftruncate)(fd, length);
    const int saved = errno;
    struct Followed* f = followed(fd);
    if (rc == 0 && f) emitf("T\t%lu\t%lld\n", (unsigned long)f->ino, (long long)length);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int truncate(const char* path, off_t length) {
    pthread_mutex_lock(&lock);
    setUp();
    char full[PATH_MAX];
    struct stat st;
    const int watched = absolute(AT_FDCWD, path, full) && underRoot(full) && stat(path, &st) == 0;
    const int rc = REAL(truncate)(path, length);
    const int saved = errno;
    if (rc == 0 && watched) emitf("T\t%lu\t%lld\n", (unsigned long)st.st_ino, (long long)length);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}
int truncate64(const char* path, off_t length) { return truncate(path, length); }

static int flushed(int fd, int (*call)(int)) {
    if (!followed(fd)) return call(fd);
    pthread_mutex_lock(&lock);
    const int rc = call(fd);
    const int saved = errno;
    struct Followed* f = followed(fd);
    if (rc == 0 && f) {
        if (f->directory)
            emitf("Y\t%s\n", f->path);
        else
            emitf("S\t%lu\n", (unsigned long)f->ino);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}
int fsync(int fd) { return flushed(fd, REAL(fsync)); }
int fdatasync(int fd) { return flushed(fd, REAL(fdatasync)); }

/* A change of names between two paths (rename, link): `kind` is 'R' or 'L'. */
static int renamed(char kind, int fromDir, const char* from, int toDir, const char* to, int (*call)(void)) {
    pthread_mutex_lock(&lock);
    setUp();
    char a[PATH_MAX], b[PATH_MAX];
    struct stat st;
    const int watched = traceFd >= 0 && absolute(fromDir, from, a) && absolute(toDir, to, b) &&
                        (underRoot(a) || underRoot(b)) && fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int rc = call();
    const int saved = errno;
    if (rc == 0 && watched) emitf("%c\t%lu\t%s\t%s\n", kind, (unsigned long)st.st_ino, a, b);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}

/* The arguments of the call under way, for the callbacks of renamed(). */
static __thread struct {
    int fromDir, toDir;
    const char *from, *to;
    unsigned flags;
} pending;

static int callRenameat2(void) {
    return (int)syscall(SYS_renameat2, pending.fromDir, pending.from, pending.toDir, pending.to, pending.flags);
}
static int callLinkat(void) {
    return REAL(linkat)(pending.fromDir, pending.from, pending.toDir, pending.to, (int)pending.flags);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    pending.fromDir = fromDir, pending.from = from, pending.toDir = toDir, pending.to = to, pending.flags = flags;
    return renamed('R', fromDir, from, toDir, to, callRenameat2);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return renameat2(fromDir, from, toDir, to, 0);
}
int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    pending.fromDir = fromDir, pending.from = from, pending.toDir = toDir, pending.to = to,
    pending.flags = (unsigned)flags;
    return renamed('L', fromDir, from, toDir, to, callLinkat);
}
int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int dirfd, const char* path, int flags) {
    pthread_mutex_lock(&lock);
    setUp();
    char full[PATH_MAX];
    struct stat st;
    const int watched = traceFd >= 0 && absolute(dirfd, path, full) && underRoot(full) &&
                        fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int rc = REAL(unlinkat)(dirfd, path, flags);
    const int saved = errno;
    if (rc == 0 && watched) {
        if (flags & AT_REMOVEDIR)
            emitf("D\t%s\n", full);
        else
            emitf("U\t%lu\t%s\n", (unsigned long)st.st_ino, full);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}
int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }
int rmdir(const char* path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

int mkdirat(int dirfd, const char* path, mode_t mode) {
    pthread_mutex_lock(&lock);
    setUp();
    char full[PATH_MAX];
    const int watched = traceFd >= 0 && absolute(dirfd, path, full) && underRoot(full);
    const int rc = REAL(mkdirat)(dirfd, path, mode);
    const int saved = errno;
    if (rc == 0 && watched) emitf("M\t%s\n", full);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return rc;
}
int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }
