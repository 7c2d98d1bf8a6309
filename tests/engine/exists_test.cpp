/*
 * Checks that a batch of existence questions put to ExistenceChecks gets the same answers, in the
 * same order, as asking `present` about each path in turn. Paths are added first, then check()
 * answers for them together. The expected side is taken from the real disk, so the test holds
 * whether or not the file system ignores letter case in names such as FILE.TXT.
 */
#include "engine/exists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

std::vector<bool> byLstat(const std::vector<std::string>& paths) {
    std::vector<bool> out;
    for (const auto& p : paths) out.push_back(present(p));
    return out;
}

std::vector<bool> checked(const std::vector<std::string>& paths) {
    ExistenceChecks checks;
    for (const auto& p : paths) checks.add(p);
    return checks.check();
}

}  // namespace

TEST(ExistenceChecks, AgreeWithLstatWhetherAFolderIsListedOrProbed) {
    TempDir dir;
    const std::string f = dir.str() + "/folder";
    fs::create_directories(f + "/sub");
    dir.write("folder/file.txt", "x");
    dir.write("folder/name, with \"quotes\"\nand a line.txt", "x");
    fs::create_symlink(f + "/nowhere", f + "/dangling");
    fs::create_symlink(f + "/sub", f + "/to sub");
    const std::vector<std::string> odd = {
        f + "/file.txt",
        f + "/name, with \"quotes\"\nand a line.txt",
        f + "/missing.txt",
        f + "/dangling",  // a link that points nowhere still exists
        f + "/to sub",
        f + "/sub",
        f + "/sub/",
        f + "/file.txt/inside",  // the parent is a file
        f + "/no folder/x",
        f + "/.",
        f + "/..",
        f + "/FILE.TXT",
        "",
        "relative/file.txt",
        "/",
    };
    // With few names each folder is probed; with many, the folder is listed once.
    std::vector<std::string> many = odd;
    for (int i = 0; i < 40; ++i) {
        // Odd numbers exist and even ones do not, so a listed folder must tell n1 from n0.
        if (i % 2) dir.write("folder/n" + std::to_string(i), "x");
        many.push_back(f + "/n" + std::to_string(i));
    }
    many.push_back(f + "/file.txt");  // asked twice
    EXPECT_EQ(checked(odd), byLstat(odd));
    EXPECT_EQ(checked(many), byLstat(many));

    // Asked again after the disk changed.
    ExistenceChecks checks;
    // Adding must not settle the answer yet: file.txt vanishes and n0 appears before check(), so a
    // result taken here would be wrong for both.
    for (const auto& p : many) checks.add(p);
    fs::remove(f + "/file.txt");
    dir.write("folder/n0", "x");
    EXPECT_EQ(checks.check(), byLstat(many));
    EXPECT_EQ(checks.path(0), f + "/file.txt");
}
