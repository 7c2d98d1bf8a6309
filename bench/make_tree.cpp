// Generates a home-like folder tree for the scan benchmark.
//
//   quillory_make_tree ROOT [FILES]
//
// FILES (default 200000) regular files in nested folders: about a third inside trees the
// scan prunes (node_modules, .git, build, __pycache__, Library, application bundles, photo
// libraries), the rest in Desktop, Documents and Downloads with a mix of dated names,
// machine-made names, names a user chose, program files, hidden files and empty files.
// Names and sizes come from a fixed seed, so every run makes the same tree. ROOT must not
// exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::mt19937 rng(20240501);
long made = 0;

int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

void makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void makeFile(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static const std::string filler(4096, 'q');
    if (size > 0 && ::write(fd, filler.data(), size) != static_cast<ssize_t>(size)) std::exit(1);
    ::close(fd);
    ++made;
}

std::string fmt(const char* f, int a, int b = 0, int c = 0, int d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

std::string hexName(int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += digits[pick(16)];
    return s;
}

// A file name as found in a user's folders.
std::string userName(int i, std::size_t& size) {
    size = 200 + static_cast<std::size_t>(pick(3000));
    const int m = 1 + pick(12), d = 1 + pick(28);
    switch (pick(20)) {
        case 0: return fmt("2024-%02d-%02d Receipt %d.pdf", m, d, i);
        case 1: return fmt("Statement %d 2023-%02d-%02d.pdf", i, m, d);
        case 2: return fmt("20240%d%02d_scan_%d.jpg", 1 + pick(9), d, i);
        case 3: return fmt("IMG_%04d.jpg", i % 10000);
        case 4: return fmt("Screenshot 2024-%02d-%02d at 10.%02d.%02d.png", m, d, pick(60), pick(60));
        case 5: return fmt("Untitled %d.txt", i);
        case 6: return hexName(32) + ".bin";
        case 7: return fmt("download (%d).pdf", i);
        case 8: return fmt("Quarterly budget %d.xlsx", i);
        case 9: return fmt("Trip notes %d.docx", i);
        case 10: return fmt("Letter to the landlord %d.pdf", i);
        case 11: return fmt("Garden plan %d.odt", i);
        case 12: return fmt("Beach with friends %d.jpg", i);
        case 13: return fmt("Interview %d.mp4", i);
        case 14: return fmt("module_%d.py", i);
        case 15: return fmt("styles_%d.css", i);
        case 16: return fmt("export_%d.csv", i);
        case 17: return fmt(".~lock.Budget %d#", i);
        case 18: size = 0; return fmt("placeholder %d.txt", i);
        default: return fmt("Meeting minutes %d.txt", i);
    }
}

// A file name as found inside software trees.
std::string softwareName(int i, std::size_t& size) {
    size = 50 + static_cast<std::size_t>(pick(2000));
    switch (pick(5)) {
        case 0: return fmt("index%d.js", i);
        case 1: return fmt("package%d.json", i);
        case 2: return hexName(38);
        case 3: return fmt("README%d.md", i);
        default: return fmt("chunk-%d.bin", i);
    }
}

// `count` files below `dir`, in nested folders of at most `perDir` files each.
void fill(const std::string& dir, long count, int perDir, bool software, int depth = 0) {
    makeDir(dir);
    long left = count;
    const long here = std::min<long>(left, perDir);
    for (long i = 0; i < here;) {
        std::size_t size = 0;
        const std::string name =
            software ? softwareName(static_cast<int>(made), size) : userName(static_cast<int>(made), size);
        const std::string path = dir + "/" + name;
        if (::access(path.c_str(), F_OK) == 0) continue;  // a repeated name: draw another
        makeFile(path, size);
        ++i;
    }
    left -= here;
    if (left <= 0) return;
    const int subs = depth < 6 ? 2 + pick(4) : 1;
    for (int s = 0; s < subs && left > 0; ++s) {
        const long share = s + 1 == subs ? left : left / subs;
        const std::string sub = software ? fmt("pkg%d", s) : fmt("Folder %d", s);
        fill(dir + "/" + sub, share, perDir, software, depth + 1);
        left -= share;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [FILES]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const long total = argc > 2 ? std::atol(argv[2]) : 200000;
    if (::access(root.c_str(), F_OK) == 0) {
        std::fprintf(stderr, "%s exists already\n", root.c_str());
        return 1;
    }
    makeDir(root);
    const long pruned = total / 3;
    const long visible = total - pruned;

    // Trees the scan never enters.
    const char* software[] = {"Documents/Code/site/node_modules",
                              "Documents/Code/site/.git/objects",
                              "Documents/Code/tool/build",
                              "Documents/Code/tool/src/__pycache__",
                              "Library/Caches",
                              "Downloads/Editor.app/Contents",
                              "Documents/Photos Library.photoslibrary/originals",
                              "Documents/Code/tool/venv/lib"};
    makeDir(root + "/Documents");
    makeDir(root + "/Downloads");
    makeDir(root + "/Documents/Code");
    makeDir(root + "/Documents/Code/site");
    makeDir(root + "/Documents/Code/site/.git");
    makeDir(root + "/Documents/Code/tool");
    makeDir(root + "/Documents/Code/tool/src");
    makeDir(root + "/Documents/Code/tool/venv");
    makeDir(root + "/Library");
    makeDir(root + "/Downloads/Editor.app");
    makeDir(root + "/Documents/Photos Library.photoslibrary");
    const long trees = static_cast<long>(std::size(software));
    for (long t = 0; t < trees; ++t)
        fill(root + "/" + software[t], pruned * (t + 1) / trees - pruned * t / trees, 60, true);

    // The user's own folders.
    const char* folders[] = {"Desktop", "Documents/Work", "Documents/Home", "Downloads"};
    const long count = static_cast<long>(std::size(folders));
    for (long f = 0; f < count; ++f)
        fill(root + "/" + folders[f], visible * (f + 1) / count - visible * f / count, 40, false);

    std::printf("%ld files below %s\n", made, root.c_str());
    return 0;
}
