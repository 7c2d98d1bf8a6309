#pragma once
// Display helpers of the panel: the short date texts, showing a file in the file manager,
// opening a file with its default application, and the folder chooser.
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "base/clock.h"

class QWidget;

namespace Ui {

// The desktop's own log lines ("quillory.ui").
Q_DECLARE_LOGGING_CATEGORY(lcUi)

// A "yyyy-MM-dd" day as "EEE, MMM d" in the user's locale ("Mon, Mar 4"); a text that is not
// such a day comes back unchanged.
QString niceDate(const QString& day);

// "never" without a date, else the locale's relative text with full unit names measured from
// now ("5 minutes ago", "in 2 hours"), in the largest unit that is not zero.
QString relative(std::optional<TimePoint> date);

// Full weekday name, hour and minute in the user's locale ("Thursday 9:00 AM").
QString weekdayTime(TimePoint t);

// Short weekday name, hour and minute in the user's locale ("Thu 9:00 AM").
QString shortWeekdayTime(TimePoint t);

// `path` with every occurrence of the home folder written as "~".
QString abbreviateHome(const QString& path);

// Where the display helpers tell the user, in words, that something they asked for cannot
// be done (no file manager, no application for the file); the panel shows it.
class Notices : public QObject {
    Q_OBJECT
public:
    static Notices& instance();
signals:
    void told(const QString& text);
};

// Shows the file in the desktop's file manager, selected; where no file manager answers,
// opens the folder that holds it; where nothing can open that folder, tells Notices.
void reveal(const QString& path);

// Opens the file with the application the desktop associates with it; where there is none
// (or no such file), tells Notices.
void openWithDefaultApplication(const QString& path);

// Runs the desktop's folder chooser (folders only, one at a time, confirmed by "Choose") and
// calls `done` with the absolute path of the chosen folder; a cancel calls nothing.
void pickFolder(QWidget* parent, const std::function<void(const QString&)>& done);

}  // namespace Ui
