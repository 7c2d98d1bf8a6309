#include "engine/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "support/support.h"

using namespace Engine;

namespace {

TEST(Walk, ReportsKindsAndPassesOverFoldersThatVanish) {
    TestSupport::TempDir dir;
    dir.write("a/one.txt", "12345");
    dir.write("gone/two.txt", "x");
    dir.write("kept/three.txt", "x");
    fs::create_symlink("a", dir.path() / "link");

    std::map<std::string, EntryKind> seen;
    std::map<std::string, std::uint64_t> sizes;
    const bool walked = walk(dir.str() + "//", [&](WalkEntry& e) {
        const std::string rel = std::string(e.path()).substr(dir.str().size() + 1);
        EXPECT_EQ(e.path(), dir.str() + "/" + rel);
        seen[rel] = *e.kind();
        if (const auto& p = e.props(); p && p->size && p->kind == EntryKind::file) sizes[rel] = *p->size;
        // A folder that disappears between its listing and its opening is passed over.
        if (rel == "gone") fs::remove_all(dir.path() / "gone");
        return true;
    });
    EXPECT_TRUE(walked);
    EXPECT_EQ(seen, (std::map<std::string, EntryKind>{{"a", EntryKind::directory},
                                                      {"a/one.txt", EntryKind::file},
                                                      {"gone", EntryKind::directory},
                                                      {"kept", EntryKind::directory},
                                                      {"kept/three.txt", EntryKind::file},
                                                      {"link", EntryKind::link}}));
    EXPECT_EQ(sizes["a/one.txt"], 5u);
    EXPECT_FALSE(walk(dir.str() + "/a/one.txt", [](WalkEntry&) { return true; }));
    EXPECT_FALSE(walk(dir.str() + "/missing", [](WalkEntry&) { return true; }));
}

TEST(Walk, DatesComeFromTheFileSystem) {
    TestSupport::TempDir dir;
    const TimePoint before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    dir.write("f.txt", "x");
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};  // 9 September 2001
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / "f.txt").c_str(), times, 0), 0);
    std::optional<EntryProps> props;
    walk(dir.str(), [&](WalkEntry& e) {
        props = e.props();
        return false;
    });
    ASSERT_TRUE(props && props->created && props->modified);
    EXPECT_EQ(*props->modified, TimePoint(std::chrono::seconds(1'000'000'000)));
    EXPECT_GE(*props->created, before);  // the birth time, untouched by the new modification time
}

}  // namespace
