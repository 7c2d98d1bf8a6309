#include <gtest/gtest.h>

#include <algorithm>

#include "base/spawn_attributes.h"
#include "support/support.h"

using TestSupport::ScopedEnv;

namespace {

std::vector<std::string> entries(const ChildEnvironment& e) {
    std::vector<std::string> out;
    for (char* const* p = e.get(); *p; ++p) out.emplace_back(*p);
    return out;
}

bool holds(const std::vector<std::string>& env, const std::string& entry) {
    return std::count(env.begin(), env.end(), entry) == 1;
}

}  // namespace

// The analysis workers get the models folder of the setting unless the user's own
// QUILLORY_MODELS is set, which they get as it is; never what they do not need.
TEST(ChildEnvironment, PassesItsOwnVariablesAndAddsDefaultsOnlyWhereUnset) {
    ScopedEnv key("QUILLORY_API_KEY", "sk-secret");
    const std::vector<std::pair<std::string, std::string>> defaults = {{"QUILLORY_MODELS", "/srv/setting"}};
    struct Case {
        std::optional<std::string> own;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, "QUILLORY_MODELS=/srv/setting"},
                                           {"", "QUILLORY_MODELS=/srv/setting"},
                                           {"/home/ann/models", "QUILLORY_MODELS=/home/ann/models"}}) {
        SCOPED_TRACE(c.own.value_or("(unset)"));
        ScopedEnv models("QUILLORY_MODELS", c.own);
        const auto env = entries(ChildEnvironment(defaults));
        EXPECT_TRUE(holds(env, c.expected));
        EXPECT_EQ(std::count_if(env.begin(), env.end(),
                                [](const std::string& e) { return e.starts_with("QUILLORY_MODELS="); }),
                  1);
        EXPECT_FALSE(std::any_of(env.begin(), env.end(),
                                 [](const std::string& e) { return e.starts_with("QUILLORY_API_KEY"); }));
        if (c.own) {
            EXPECT_TRUE(holds(entries(ChildEnvironment()), "QUILLORY_MODELS=" + *c.own));
        }
    }
}
