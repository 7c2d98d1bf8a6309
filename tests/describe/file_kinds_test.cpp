#include "describe/file_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Engine::ExtensionUse;

namespace {

// Every extension any list names, and some that none does or that only look alike.
const std::vector<std::string> candidates = {
    "png", "jpg",  "jpeg", "jpe",  "heic", "heif",  "avif", "webp", "gif", "tiff", "tif",  "dng",  "cr2",
    "cr3", "crw",  "nef",  "nrw",  "arw",  "sr2",   "srf",  "orf",  "rw2", "raf",  "pef",  "srw",  "mrw",
    "psd", "jp2",  "mov",  "mp4",  "m4v",  "m4a",   "mp3",  "3gp",  "3g2", "mkv",  "mka",  "webm", "avi",
    "pdf", "docx", "doc",  "rtf",  "txt",  "odt",   "ods",  "odp",  "",    "PNG",  "Jpg",  ".png", "png ",
    "bmp", "svg",  "wav",  "flac", "xlsx", "pages", "md",   "csv",  "zip", "ogg",  "opus", "oga",  "WAV"};

std::set<std::string> membersOf(ExtensionUse use) {
    std::set<std::string> out;
    for (const auto& e : candidates)
        if (Engine::extensionUsedFor(e, use)) out.insert(e);
    return out;
}

}  // namespace

TEST(FileKinds, EachUseHasExactlyItsOwnExtensions) {
    using S = std::set<std::string>;
    const S pictures = {"png", "jpg", "jpeg", "heic", "webp", "gif", "tiff"};
    const struct {
        const char* use;
        ExtensionUse value;
        S members;
    } cases[] = {
        {"analysed as images", ExtensionUse::analyzedImage, pictures},
        {"analysed as sound or video",
         ExtensionUse::analyzedMedia,
         {"mov", "mp4", "m4a", "m4v", "webm", "mkv", "ogg", "opus", "wav"}},
        {"read as documents", ExtensionUse::document, {"docx", "doc", "rtf", "txt", "odt", "ods", "odp"}},
        {"read as PDF", ExtensionUse::pdf, {"pdf"}},
        {"the image kind", ExtensionUse::imageKind, pictures},
        {"the video kind", ExtensionUse::videoKind, {"mov", "mp4", "m4v", "webm", "mkv"}},
        {"the audio kind", ExtensionUse::audioKind, {"m4a", "mp3", "ogg", "opus", "wav"}},
        {"private photos", ExtensionUse::privatePhoto, {"heic", "jpg", "jpeg", "png"}},
        {"dated as photos",
         ExtensionUse::datedPhoto,
         {"jpg", "jpeg", "jpe", "tif", "tiff", "heic", "heif", "avif", "png", "webp", "dng", "cr2", "cr3", "crw",
          "nef", "nrw",  "arw", "sr2", "srf",  "orf",  "rw2",  "raf",  "pef", "srw",  "mrw", "psd", "jp2"}},
        {"dated as media",
         ExtensionUse::datedMedia,
         {"mov", "mp4", "m4v", "m4a", "3gp", "3g2", "mkv", "mka", "webm", "avi"}},
        {"dated as PDF", ExtensionUse::datedPdf, {"pdf"}},
    };
    for (const auto& c : cases) EXPECT_EQ(membersOf(c.value), c.members) << c.use;
}

TEST(FileKinds, EachAnalysedRecordingHasTheOneReaderOfItsFormat) {
    using Engine::mediaContainer;
    const std::pair<const char*, std::string> readers[] = {
        {"mov", "mov"},      {"mp4", "mov"}, {"m4a", "mov"},  {"m4v", "mov"}, {"webm", "matroska"},
        {"mkv", "matroska"}, {"ogg", "ogg"}, {"opus", "ogg"}, {"wav", "wav"},
    };
    for (const auto& [ext, reader] : readers) {
        const char* found = mediaContainer(ext, ExtensionUse::analyzedMedia);
        ASSERT_NE(found, nullptr) << ext;
        EXPECT_EQ(found, reader) << ext;
    }
    for (const char* ext : {"mp3", "mka", "avi", "3gp", "png", "pdf", ""})
        EXPECT_EQ(mediaContainer(ext, ExtensionUse::analyzedMedia), nullptr) << ext;
    // The date reader's list is its own: no date is read from Ogg or WAV.
    for (const char* ext : {"ogg", "opus", "wav"}) EXPECT_EQ(mediaContainer(ext), nullptr) << ext;
    EXPECT_EQ(mediaContainer("webm"), std::string("matroska"));
}
