/*
 * Runs a table of file extensions through Engine::dateReaderFor and checks which kind of reader
 * each gets and, for media, which container name goes with it. The lookup is case-sensitive: "JPG"
 * gets none, as does an empty extension.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/content_date.h"

TEST(DateReaders, EachDatedExtensionGetsItsReaderAndContainer) {
    const struct {
        const char* ext;
        Engine::DateReader::Kind kind;
        std::string container;
    } cases[] = {
        {"jpg", Engine::DateReader::photo, ""},         {"cr3", Engine::DateReader::photo, ""},
        {"pdf", Engine::DateReader::pdf, ""},           {"mov", Engine::DateReader::media, "mov"},
        {"m4a", Engine::DateReader::media, "mov"},      {"3g2", Engine::DateReader::media, "mov"},
        {"mkv", Engine::DateReader::media, "matroska"}, {"webm", Engine::DateReader::media, "matroska"},
        {"avi", Engine::DateReader::media, "avi"},      {"gif", Engine::DateReader::none, ""},
        {"mp3", Engine::DateReader::none, ""},          {"docx", Engine::DateReader::none, ""},
        {"JPG", Engine::DateReader::none, ""},          {"", Engine::DateReader::none, ""},
    };
    for (const auto& c : cases) {
        const Engine::DateReader r = Engine::dateReaderFor(c.ext);
        EXPECT_EQ(r.kind, c.kind) << c.ext;
        // A reader without a container may leave the pointer null, and building a std::string from
        // null is undefined, so null is read as empty.
        EXPECT_EQ(r.container ? std::string(r.container) : std::string(), c.container) << c.ext;
    }
}
