// Content creation dates of video and audio containers through libavformat. Built into the
// media module of its own (see content_date.h): libavformat and the codec libraries it brings
// take longer to load than the photo and PDF readers together, and most files dated are not
// media.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "engine/content_date.h"

namespace Engine {
namespace {

// Where opening one container stops: libavformat asks between its reads, and gives up the
// file once this answers 1.
struct Bound {
    AVFormatContext* ctx = nullptr;
    std::chrono::steady_clock::time_point deadline;
};

int overBound(void* opaque) {
    const auto* bound = static_cast<const Bound*>(opaque);
    if (std::chrono::steady_clock::now() > bound->deadline) return 1;
    const AVIOContext* pb = bound->ctx ? bound->ctx->pb : nullptr;
    return pb && pb->bytes_read > ContentDateLimits::mediaReadBudget ? 1 : 0;
}

std::optional<TimePoint> mediaDate(const std::string& path, const char* container) {
    static const bool ready = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)ready;
    const AVInputFormat* format = av_find_input_format(container);
    if (!format) return std::nullopt;
    // Only a local file, read by the one container reader its extension names: the file's
    // content cannot choose another reader, nor make one open a network address.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Bounded in bytes read and in time (ContentDateLimits), so no file, however large or
    // however made, keeps the sweep waiting.
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        av_dict_free(&options);
        return std::nullopt;
    }
    Bound bound{ctx, std::chrono::steady_clock::now() + ContentDateLimits::mediaTime};
    ctx->interrupt_callback = AVIOInterruptCB{overBound, &bound};
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&ctx, url.c_str(), format, &options);  // frees ctx on failure
    av_dict_free(&options);
    if (rc < 0) return std::nullopt;
    std::optional<TimePoint> out;
    if (const AVDictionaryEntry* e = av_dict_get(ctx->metadata, "creation_time", nullptr, 0)) {
        int64_t micros = 0;
        if (av_parse_time(&micros, e->value, 0) >= 0)
            out = TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::microseconds(micros)));
    }
    avformat_close_input(&ctx);
    return out;
}

}  // namespace

}  // namespace Engine

extern "C" __attribute__((visibility("default"))) int quillory_media_creation_date(const char* path,
                                                                                   Engine::DateReader reader,
                                                                                   std::int64_t* when) {
    if (reader.kind != Engine::DateReader::media || !reader.container) return 0;
    const std::optional<TimePoint> d = Engine::mediaDate(path, reader.container);
    if (!d) return 0;
    *when = d->time_since_epoch().count();
    return 1;
}
