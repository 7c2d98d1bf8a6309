/*
 * Opens the file through libavformat, takes a duration from the context or its streams, closes the
 * context and only then judges the result.
 */
#include "describe/media.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cmath>

namespace Engine {

std::optional<double> mediaDuration(const std::string& path) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;

    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return std::nullopt;
    double seconds = NAN;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration >= 0) {
        seconds = double(ctx->duration) / AV_TIME_BASE;
    } else {
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            if (st->duration == AV_NOPTS_VALUE || st->duration < 0 || st->time_base.den == 0) continue;
            // A stream counts in its own time base: 441000 ticks of 1/44100 s make 10 s.
            const double d = double(st->duration) * av_q2d(st->time_base);
            // The NAN start needs its own test to let the first usable stream in, since nothing
            // compares greater than NAN.
            if (std::isnan(seconds) || d > seconds) seconds = d;
        }
    }
    avformat_close_input(&ctx);
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

}  // namespace Engine
