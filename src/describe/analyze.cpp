#include "describe/analyze.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cerrno>
#include <opencv2/core/utility.hpp>
#include <string_view>
#include <tuple>

#include "base/fd.h"
#include "base/text.h"
#include "describe/documents/document.h"
#include "describe/documents/pdf.h"
#include "describe/file_kinds.h"
#include "describe/local.h"
#include "describe/media.h"
#include "describe/vision/image.h"
#include "describe/vision/labels.h"
#include "describe/vision/ocr.h"

namespace Engine {
namespace {

constexpr std::size_t kOcrChars = 400;
constexpr std::size_t kTextChars = 500;
constexpr std::size_t kLabelsLooked = 6;
constexpr double kLabelMinConfidence = 0.25;
// A PDF whose first pages hold fewer characters than this (after trimming) is a scan.
constexpr std::size_t kPdfTextChars = 20;

std::string replaceLineFeeds(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

bool nearlyNoText(const std::string& pagesText) {
    return charCount(trimBlanks(prefixChars(replaceLineFeeds(pagesText), kTextChars))) < kPdfTextChars;
}

// The first of `lines` that may name the file by itself.
std::optional<std::string> firstHeading(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        if (headingOK(line)) return line;
    return std::nullopt;
}

Info analyzePdf(Info info, const PdfContent& pdf) {
    info.title = pdf.title;
    info.heading = firstHeading(pdf.headings);
    info.text = documentText(pdf.text);
    if (pdf.firstPage) std::tie(info.ocr, info.labels) = ocr(*pdf.firstPage);
    return info;
}

}  // namespace

std::string joinLines(const std::vector<std::string>& lines) { return prefixChars(join(lines, " | "), kOcrChars); }

std::string documentText(std::string_view raw) { return prefixChars(replaceLineFeeds(raw), kTextChars); }

std::vector<std::string> keepLabels(const std::vector<Observation>& observations) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < observations.size() && i < kLabelsLooked; ++i)
        if (observations[i].confidence > kLabelMinConfidence) kept.push_back(observations[i].identifier);
    return kept;
}

std::pair<std::string, std::vector<std::string>> ocr(const Bitmap& image) {
    ImageSignals signals = pixelSignals(image);
    const bool flat = screenPixels(signals) || image.origin.documentPage;
    std::vector<std::string> lines = recognizeLines(image, flat);
    if (!flat && textureRead(lines)) lines.clear();
    addLines(signals, lines);
    findPeople(signals, image);
    addPhotoFindings(signals, image);
    return {joinLines(lines), keepLabels(classify(signals))};
}

Info analyze(const std::string& path, FileId expected) {
    Info info;
    info.path = path;
    const std::string e = lower(ext(path));
    if (e.empty()) return info;
    const bool image = extensionUsedFor(e, ExtensionUse::analyzedImage);
    const bool pdf = extensionUsedFor(e, ExtensionUse::pdf);
    const bool media = extensionUsedFor(e, ExtensionUse::analyzedMedia);
    const bool document = extensionUsedFor(e, ExtensionUse::document);
    if (!image && !pdf && !media && !document) return info;
    // A named pipe or a device would block or never end; folders and dangling links hold nothing.
    const auto fd = Fd::open(path, O_RDONLY | O_NONBLOCK | (expected.known() ? O_NOFOLLOW : 0));
    if (!fd) {
        // Swapped for a link since it was found: the file found was not looked at.
        if (expected.known() && fd.error() == std::errc::too_many_symbolic_link_levels) info.finished = false;
        return info;
    }
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return info;
    if (expected.known() && FileId{st.st_dev, st.st_ino} != expected) {
        info.finished = false;  // another file now has the path; the one found was not looked at
        return info;
    }
    // The readers below, and the converters they start, open this descriptor by name: what
    // they read is the file checked here, whatever happens to `path` meanwhile.
    const std::string source = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd->get());

    if (image) {
        if (const auto thumb = thumbnail(source)) std::tie(info.ocr, info.labels) = ocr(*thumb);
        return info;
    }
    if (pdf) {
        if (const auto read = readPdf(source, nearlyNoText)) return analyzePdf(std::move(info), *read);
        return info;
    }
    if (media) {
        info.dur = mediaDuration(source, mediaContainer(e, ExtensionUse::analyzedMedia));
        return info;
    }
    if (document) {
        if (const auto doc = readDocument(source, e)) {
            info.text = documentText(doc->text);
            // What the document calls itself: the title in its properties, else its best
            // heading that names it (title property and heading are no PDF title: `title`
            // stays absent).
            if (doc->title && titleOK(*doc->title))
                info.heading = doc->title;
            else
                info.heading = firstHeading(doc->headings);
        }
        return info;
    }
    return info;
}

void analyzeOnOneThread() {
    cv::setNumThreads(1);
    vips_concurrency_set(1);
}

}  // namespace Engine
