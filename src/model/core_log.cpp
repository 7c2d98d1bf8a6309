/*
 * Passes core log messages to the Qt logging macro of the same severity, once routeCoreLogToQt()
 * has installed toQt() as the sink.
 */
#include "model/core_log.h"

#include <QString>

#include "base/log.h"

Q_LOGGING_CATEGORY(lcCore, "quillory.core")

namespace {

void toQt(Log::Level level, std::string_view message) {
    // The size is passed because a string_view need not end in NUL.
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    switch (level) {
    case Log::Level::debug: qCDebug(lcCore).noquote() << text; break;
    case Log::Level::info: qCInfo(lcCore).noquote() << text; break;
    case Log::Level::warning: qCWarning(lcCore).noquote() << text; break;
    case Log::Level::error: qCCritical(lcCore).noquote() << text; break;
    }
}

}  // namespace

void routeCoreLogToQt() { Log::setSink(&toQt); }
