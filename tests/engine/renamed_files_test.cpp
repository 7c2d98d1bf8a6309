#include "engine/renamed_files.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

TEST(FileIdentity, ItsTextReadsBackAndOlderLinesStillRead) {
    FileIdentity whole;
    whole.device = makedev(259, 3);
    whole.inode = 1234;
    whole.type = FileIdentity::Type::file;
    whole.birth = FileIdentity::Birth{1712345678, 5};
    EXPECT_EQ(whole.text(), "dev=259:3 ino=1234 type=f birth=1712345678.5");
    EXPECT_EQ(FileIdentity::parse(whole.text()), whole);
    FileIdentity noBirth = whole;
    noBirth.birth.reset();
    EXPECT_EQ(FileIdentity::parse(noBirth.text()), noBirth);

    FileIdentity older;
    older.inode = 1234;
    older.birth = FileIdentity::Birth{1712345678, 123456789};
    EXPECT_EQ(FileIdentity::parse("1234@1712345678.123456789"), older);
    older.birth.reset();
    EXPECT_EQ(FileIdentity::parse("1234"), older);

    for (const char* bad : {"", "ino=", "dev=8:1", "ino=12 ino=13", "ino=12 type=x", "ino=12 birth=5",
                            "ino=12 birth=5.1000000000", "ino=12 colour=red", "ino=-1", "12@", "x@1.2", "ino=12 "})
        EXPECT_FALSE(FileIdentity::parse(bad)) << bad;
}

TEST(FileIdentity, EveryPartItHoldsMustMatch) {
    FileIdentity moved;
    moved.device = 8;
    moved.inode = 7;
    moved.type = FileIdentity::Type::file;
    moved.birth = FileIdentity::Birth{100, 1};
    const auto with = [&](auto change) {
        FileIdentity id = moved;
        change(id);
        return id;
    };
    EXPECT_TRUE(moved.matches(moved));
    EXPECT_FALSE(moved.matches(with([](FileIdentity& i) { i.device = 9; })));
    EXPECT_FALSE(moved.matches(with([](FileIdentity& i) { i.inode = 8; })));
    EXPECT_FALSE(moved.matches(with([](FileIdentity& i) { i.type = FileIdentity::Type::folder; })));
    EXPECT_FALSE(moved.matches(with([](FileIdentity& i) { i.birth = FileIdentity::Birth{100, 2}; })));
    EXPECT_FALSE(moved.matches(with([](FileIdentity& i) { i.birth.reset(); })));
    // An older line holds inode and birth time only: the rest is not compared.
    FileIdentity older;
    older.inode = 7;
    older.birth = moved.birth;
    EXPECT_TRUE(older.matches(with([](FileIdentity& i) { i.device = 9; })));
    EXPECT_FALSE(older.matches(with([](FileIdentity& i) { i.birth = FileIdentity::Birth{101, 1}; })));
}

TEST(FileIdentity, AMoveKeepsItAndAnEditorsSaveDoesNot) {
    Sandbox box;
    const std::string file = box.file("Desktop/IMG_1.png", "1");
    const auto before = fileIdentity(file);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->type, FileIdentity::Type::file);
    fs::rename(file, box.path("Desktop/One.png"));
    { std::ofstream(box.path("Desktop/One.png"), std::ios::app) << " edited in place"; }
    EXPECT_TRUE(before->matches(*fileIdentity(box.path("Desktop/One.png"))));
    fs::rename(box.file("Desktop/.One.png.tmp", "saved"), box.path("Desktop/One.png"));
    EXPECT_FALSE(before->matches(*fileIdentity(box.path("Desktop/One.png"))));

    EXPECT_EQ(fileIdentity(box.path("Desktop"))->type, FileIdentity::Type::folder);
    fs::create_symlink(box.path("Desktop/One.png"), box.path("Desktop/link.png"));
    EXPECT_EQ(fileIdentity(box.path("Desktop/link.png"))->type, FileIdentity::Type::link);
    EXPECT_FALSE(fileIdentity(box.path("Desktop/missing.png")));
}

TEST(RenamedFiles, LinesReadBackByDayInOrderAndOlderLinesToo) {
    Sandbox box;
    const auto id = fileIdentity(box.file("Desktop/a.png"));
    recordRenamed("2024-05-03", "/h/a, b.png", "/h/One.png", id);
    recordRenamed("2024-05-04", "/h/c.png", "/h/Two.png", id);
    recordRenamed("2024-05-03", "/h/d.png", "/h/Three.png", std::nullopt);  // no identity: no line
    {
        std::ofstream(renamedFilesPath(), std::ios::app) << "2024-05-03,/h/Four.png,77@1.2\n"
                                                         << "2024-05-03,/h/Five.png,not an identity\n"
                                                         << "2024-05-03,/h/e.png,/h/Six.png,ino=9";  // cut short
    }
    FileIdentity older;
    older.inode = 77;
    older.birth = FileIdentity::Birth{1, 2};
    EXPECT_EQ(renamedOn("2024-05-03"),
              (std::vector<RenameRecord>{{"/h/a, b.png", "/h/One.png", *id}, {std::nullopt, "/h/Four.png", older}}));
    EXPECT_EQ(renamedOn("2024-05-04").size(), 1u);
    EXPECT_TRUE(renamedOn("2024-05-05").empty());
}
