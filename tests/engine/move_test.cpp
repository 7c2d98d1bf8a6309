#include "engine/move.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

// The errno value of a move's outcome, 0 on success.
int err(const Result<void>& moved) { return moved.error().value(); }

}  // namespace

TEST(Move, NeverReplacesWhicheverWayItMoves) {
    for (auto move : {&moveNoReplace, &moveByLink, &moveByPlaceholder}) {
        TempDir dir;
        const std::string a = dir.write("a.txt", "a");
        const std::string b = dir.write("b.txt", "b");
        EXPECT_EQ(err(move(a, b)), EEXIST);
        EXPECT_EQ(readFile(a), "a");
        EXPECT_EQ(readFile(b), "b");

        const std::string c = dir.str() + "/c.txt";
        EXPECT_EQ(err(move(a, c)), 0);
        EXPECT_FALSE(present(a));
        EXPECT_EQ(readFile(c), "a");

        EXPECT_EQ(err(move(dir.str() + "/missing", dir.str() + "/d")), ENOENT);
        EXPECT_FALSE(present(dir.str() + "/d")) << "nothing is left at the new name";
        ::symlink("nowhere", (dir.str() + "/dangling").c_str());
        EXPECT_EQ(err(move(c, dir.str() + "/dangling")), EEXIST) << "a dangling link is something";
        EXPECT_EQ(readFile(c), "a");
    }
    EXPECT_EQ(lastError(EACCES).message(), "Permission denied");
    EXPECT_EQ(noSafeMove().message(), "the file system cannot rename without replacing");
}

// Another program that takes the new name while a move by placeholder is under way (putting
// its own file there, or writing into the placeholder) keeps what it wrote: the move fails
// with EEXIST and leaves the file under its old name.
TEST(Move, APlaceholderTakenMeanwhileIsNeverReplaced) {
    const struct {
        const char* what;
        void (*take)(const std::string& to);
    } cases[] = {
        {"a file of its own in the placeholder's place",
         [](const std::string& to) {
             ::unlink(to.c_str());
             std::ofstream(to) << "theirs";
         }},
        {"the placeholder written into", [](const std::string& to) { std::ofstream(to) << "theirs"; }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string a = dir.write("a.txt", "a");
        const std::string b = dir.str() + "/b.txt";
        setMoveHookForTesting([&](MoveStage stage, const std::string&, const std::string& to) {
            if (stage == MoveStage::placeholderMade) c.take(to);
        });
        EXPECT_EQ(err(moveByPlaceholder(a, b)), EEXIST) << c.what;
        setMoveHookForTesting({});
        EXPECT_EQ(readFile(a), "a") << c.what;
        EXPECT_EQ(readFile(b), "theirs") << c.what;
    }
}
