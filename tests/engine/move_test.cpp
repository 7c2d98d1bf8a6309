#include "engine/move.h"

#include <gtest/gtest.h>

#include <cerrno>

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
