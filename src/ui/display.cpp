#include "ui/display.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "base/paths.h"
#include "base/text.h"
#include "engine/history.h"
#include "platform/qt/file_manager.h"
#include "settings/date_style.h"

namespace Ui {
namespace {

QString fromIcu(const icu::UnicodeString& s) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getBuffer()), s.length());
}

UDate toUDate(TimePoint t) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// `t` formatted with the ICU pattern `pattern` in the user's locale and time zone.
QString formatLocal(TimePoint t, const icu::UnicodeString& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    format.format(toUDate(t), out);
    return fromIcu(out);
}

}  // namespace

QString niceDate(const QString& day) {
    const auto date = parseDay(day.toStdString(), "yyyy-MM-dd");
    if (!date) return day;
    return formatLocal(*date, icu::UnicodeString(u"EEE, MMM d"));
}

QString relative(std::optional<TimePoint> date) {
    if (!date) return QStringLiteral("never");
    const TimePoint now = Clock::now();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return {};
    // Count whole units from the earlier moment to the later one, largest unit first, and say
    // the first that is not zero.
    calendar->setTime(toUDate(std::min(*date, now)), status);
    const UDate later = toUDate(std::max(*date, now));
    static constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND}};
    int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& [field, relUnit] : units) {
        const int32_t n = calendar->fieldDifference(later, field, status);
        if (U_FAILURE(status)) return {};
        if (n != 0) {
            amount = n;
            unit = relUnit;
            break;
        }
    }
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    // A negative zero still says "ago": a moment ago is "0 seconds ago", not "in 0 seconds".
    const double offset = *date < now ? -static_cast<double>(amount) : static_cast<double>(amount);
    formatter.formatNumeric(offset, unit, out, status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

// `t` in the locale's best pattern for `skeleton`.
static QString formatSkeleton(TimePoint t, const char16_t* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    return U_FAILURE(status) ? QString() : formatLocal(t, pattern);
}

QString weekdayTime(TimePoint t) { return formatSkeleton(t, u"EEEEjmm"); }

QString shortWeekdayTime(TimePoint t) { return formatSkeleton(t, u"EEEjmm"); }

QString abbreviateHome(const QString& path) {
    return QString::fromStdString(Engine::abbreviateHome(path.toStdString(), Paths::home()));
}

Q_LOGGING_CATEGORY(lcUi, "quillory.ui")

namespace {

void tell(const QString& text) { emit Notices::instance().told(text); }

// Opens `path` with the desktop's default application for its type, after asking the
// desktop's own tool (xdg-mime) whether there is one: the opener itself reports no failure
// of the application it starts. `none` is what the user hears when there is none.
void openLocal(const QString& path, const QString& none) {
    if (!QFileInfo::exists(path)) {
        tell(QStringLiteral("There is nothing at %1 yet.").arg(abbreviateHome(path)));
        return;
    }
    const auto open = [path, none] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            qCWarning(lcUi) << "no application could open" << path;
            tell(none);
        }
    };
    auto* query = new QProcess;
    QObject::connect(query, &QProcess::finished, query, [query, path, none, open](int code, QProcess::ExitStatus how) {
        query->deleteLater();
        if (how == QProcess::NormalExit && code == 0 && !query->readAllStandardOutput().trimmed().isEmpty()) {
            open();
        } else {
            qCInfo(lcUi) << "no default application for" << path;
            tell(none);
        }
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, open](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        query->deleteLater();
        open();  // no xdg-mime to ask: the opener decides
    });
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), QMimeDatabase().mimeTypeForFile(path).name()});
}

}  // namespace

Notices& Notices::instance() {
    static auto* notices = new Notices;  // for the life of the program
    return *notices;
}

void reveal(const QString& path) {
    FileManager::showItem(path, [path] {
        qCInfo(lcUi) << "the file manager could not show" << path << "- opening its folder instead";
        openLocal(QFileInfo(path).absolutePath(),
                  QStringLiteral("No file manager is set up to show %1.").arg(abbreviateHome(path)));
    });
}

void openWithDefaultApplication(const QString& path) {
    openLocal(path, QStringLiteral("No application is set up to open %1.").arg(abbreviateHome(path)));
}

void pickFolder(QWidget* parent, const std::function<void(const QString&)>& done) {
    QFileDialog chooser(parent);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    // Where the user's folders are, not wherever the process happened to start.
    chooser.setDirectory(QString::fromStdString(Paths::home()));
    chooser.setWindowModality(Qt::ApplicationModal);
    if (parent) parent->window()->activateWindow();
    chooser.activateWindow();
    chooser.raise();
    if (chooser.exec() != QDialog::Accepted) return;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return;
    done(QDir::cleanPath(QFileInfo(chosen.front()).absoluteFilePath()));
}

}  // namespace Ui
