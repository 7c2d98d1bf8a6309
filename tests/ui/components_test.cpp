// The display helpers, the components, the fly-in's path and the one-instance rule.
#include "ui/components.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTest>
#include <QUrl>
#include <chrono>

#include "ui/display.h"
#include "ui/fly_in.h"
#include "ui/single_instance.h"
#include "ui/style.h"
#include "ui/text_label.h"
#include "ui_support.h"

using namespace UiTest;
using namespace std::chrono_literals;
using TestSupport::ScopedClock;
using TestSupport::utcTime;

TEST(Display, NiceDateReadsDaysAndLeavesOtherTextAlone) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"2024-03-04", "Mon, Mar 4"}, {"2026-11-05", "Thu, Nov 5"}, {"", ""},
        {"2024-13-01", "2024-13-01"}, {"yesterday", "yesterday"},   {"2024-03-04x", "2024-03-04x"},
    };
    for (const auto& [day, expected] : cases) EXPECT_EQ(Ui::niceDate(day), expected) << day.toStdString();
}

TEST(Display, RelativeSaysNeverOrTheLargestWholeUnit) {
    const TimePoint now = utcTime(2024, 3, 6, 10, 0);
    ScopedClock clock(now);
    EXPECT_EQ(Ui::relative(std::nullopt), "never");
    const std::vector<std::pair<TimePoint, QString>> cases = {
        {now - 5min, "5 minutes ago"},  {now - 90s, "1 minute ago"},     {now - 30s, "30 seconds ago"},
        {now - 300ms, "0 seconds ago"}, {now, "in 0 seconds"},           {now + 2h, "in 2 hours"},
        {now - 72h, "3 days ago"},      {now - 24h * 15, "2 weeks ago"}, {now - 24h * 400, "1 year ago"},
    };
    for (const auto& [t, expected] : cases) EXPECT_EQ(Ui::relative(t), expected) << expected.toStdString();
}

TEST(Display, HomeIsWrittenAsTilde) {
    Desk desk;
    const QString home = QString::fromStdString(desk.home());
    EXPECT_EQ(Ui::abbreviateHome(home + "/Documents/a b"), "~/Documents/a b");
    EXPECT_EQ(Ui::abbreviateHome("/srv/files"), "/srv/files");
}

TEST(Components, FileRowElidesTheMiddleOfItsTitleAndCutsItsSubtitleAfterTwoLines) {
    const QString title = "Start of a very long file name that cannot possibly fit into the row at all, ending.pdf";
    const QString subtitle =
        "Skipped: referenced by ~/Documents/Projects/Website/index.html and by many other files "
        "that all mention it in their text, which makes this reason far too long for two lines";
    Ui::FileRow row(title, subtitle, "/tmp/x.pdf");
    row.resize(260, row.sizeHint().height());
    row.show();
    QApplication::processEvents();
    const QStringList titleLines = row.titleLabel()->displayedLines();
    ASSERT_EQ(titleLines.size(), 1);
    EXPECT_TRUE(titleLines[0].startsWith("Start")) << titleLines[0].toStdString();
    EXPECT_TRUE(titleLines[0].endsWith("ending.pdf")) << titleLines[0].toStdString();
    EXPECT_TRUE(titleLines[0].contains(QChar(0x2026)));
    const QStringList subtitleLines = row.subtitleLabel()->displayedLines();
    ASSERT_EQ(subtitleLines.size(), 2);
    EXPECT_TRUE(subtitleLines[1].endsWith(QChar(0x2026))) << subtitleLines[1].toStdString();
    EXPECT_EQ(row.titleLabel()->text(), title);
}

TEST(Components, TileRunsItsActionAndCutsItsLabelAfterTwoLines) {
    int clicks = 0;
    Ui::Tile tile(7, "a label much too long to fit into a narrow tile in two lines of text", "pencil.line",
                  Ui::Tint::orange, [&] { ++clicks; });
    tile.resize(110, 120);
    tile.show();
    QApplication::processEvents();
    click(&tile);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tile.value(), 7);
    auto* label = tile.findChild<Ui::TextLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->displayedLines().size(), 2);
}

TEST(Components, TileSaysOneInTheSingular) {
    Ui::Tile tile(0, "new files waiting", "tray.and.arrow.down", Ui::Tint::blue, {});
    tile.setSingularLabel("new file waiting");
    for (const auto& [count, said] : std::vector<std::pair<qint64, QString>>{
             {0, "new files waiting"}, {1, "new file waiting"}, {2, "new files waiting"}, {11, "new files waiting"}}) {
        tile.setValue(count);
        EXPECT_EQ(tile.label(), said) << count;
        EXPECT_EQ(tile.accessibleName(), QString::number(count) + " " + said);
    }
}

TEST(Components, ARenameLineElidesEachNameInItsMiddleAndKeepsTheArrow) {
    const QString arrow = "  →  ";
    struct Case {
        QString old, now;
    };
    for (const Case& c :
         std::vector<Case>{{"Screenshot 2024-03-04 at 10.15.22 with a long tail.png",
                            "2024-03-04 Checkout screen prototype with many words in it screenshot.png"},
                           {"a.png", "2024-03-04 A description long enough to need the whole room and more of it.png"},
                           {"IMG_1.png", "2024-03-04 Photo 1.png"}}) {
        Ui::TextLabel line(c.old + arrow + c.now);
        line.setElideMode(Qt::ElideMiddle);
        line.setKeptSeparator(arrow);
        line.resize(240, line.sizeHint().height());
        const QString shown = line.displayedLines().value(0);
        EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), 240) << shown.toStdString();
        const qsizetype at = shown.indexOf(arrow);
        ASSERT_GT(at, 0) << shown.toStdString();
        const QString left = shown.left(at), right = shown.mid(at + arrow.size());
        for (const auto& [part, whole] : {std::pair{left, c.old}, std::pair{right, c.now}}) {
            // Each side is its name, or both ends of it around one ellipsis.
            if (part == whole) continue;
            const QStringList ends = part.split(QChar(0x2026));
            ASSERT_EQ(ends.size(), 2) << part.toStdString();
            EXPECT_TRUE(whole.startsWith(ends[0]) && whole.endsWith(ends[1])) << part.toStdString();
            EXPECT_FALSE(ends[0].isEmpty() || ends[1].isEmpty()) << part.toStdString();
        }
        if (line.fontMetrics().horizontalAdvance(c.old + arrow + c.now) <= 240) {
            EXPECT_EQ(shown, c.old + arrow + c.now);
        }
    }
}

TEST(FlyIn, IconsFlyFromThePointerToTheItemWithTheirScalesAndOpacities) {
    const QPointF start(300, 500), target(1190, 12);
    const auto lead0 = Ui::FlyPath::icon(0, 0, start, target);
    EXPECT_EQ(lead0.pos, start);
    EXPECT_DOUBLE_EQ(lead0.scale, 0.6);
    EXPECT_DOUBLE_EQ(lead0.opacity, 0);
    const auto leadEnd = Ui::FlyPath::icon(0, 1.15, start, target);
    EXPECT_NEAR(leadEnd.pos.x(), target.x(), 1e-6);
    EXPECT_NEAR(leadEnd.pos.y(), target.y(), 1e-6);
    EXPECT_DOUBLE_EQ(leadEnd.scale, 0.25);
    EXPECT_DOUBLE_EQ(leadEnd.opacity, 1);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::icon(0, 3.0, start, target).opacity, 1);  // the lead stays
    EXPECT_NEAR(Ui::FlyPath::icon(0, 0.12 * 1.15, start, target).scale, 1.15, 1e-9);
    // The last copy starts 0.18 s later, peaks at 0.13 and fades out at the item.
    EXPECT_EQ(Ui::FlyPath::icon(3, 0.18, start, target).pos, start);
    EXPECT_NEAR(Ui::FlyPath::icon(3, 0.18 + 0.5 * 1.15, start, target).opacity, 0.13, 1e-9);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::icon(3, 0.18 + 1.15, start, target).opacity, 0);
    // The curve bows to the left of the straight line.
    EXPECT_EQ(Ui::FlyPath::control(start, target), QPointF(300 + 0.25 * 890 - 120, 256));
    const auto mid = Ui::FlyPath::icon(0, 0.4, start, target);
    const double cross =
        (target.x() - start.x()) * (mid.pos.y() - start.y()) - (target.y() - start.y()) * (mid.pos.x() - start.x());
    EXPECT_LT(cross, 0);
}

TEST(FlyIn, RipplesAndACaptionKeptInsideTheScreen) {
    const QPointF target(1190, 12);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::ripple(0, 1.1, target).opacity, 0);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::ripple(0, 1.2, target).scale, 0.6);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::ripple(0, 1.2, target).opacity, 0.9);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::ripple(1, 1.3, target).opacity, 0.9);  // waiting at its start
    EXPECT_NEAR(Ui::FlyPath::ripple(1, 1.45 + 0.45, target).scale, 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::ripple(1, 1.45 + 0.9, target).opacity, 0);
    const QSizeF screen(1280, 800);
    const auto caption = Ui::FlyPath::caption(1.2 + 0.3, target, screen);
    EXPECT_EQ(caption.pos, QPointF(1170, 46));
    EXPECT_DOUBLE_EQ(caption.opacity, 1);
    EXPECT_DOUBLE_EQ(Ui::FlyPath::caption(3.3, target, screen).opacity, 0);
    // Where the caption goes: under an item at the top, over one at the bottom, never past an
    // edge, and beside the panel about to open rather than over it.
    const QRectF topPanel(852, 30, 422, 582), bottomPanel(852, 188, 422, 582), leftPanel(6, 30, 422, 582);
    struct Case {
        const char* what;
        QPointF target;
        QRectF avoid;
        QPointF pos;
    };
    for (const Case& c : std::vector<Case>{
             {"top, no panel", {600, 12}, {}, {600, 46}},
             {"bottom right", {1190, 788}, {}, {1170, 754}},
             {"bottom left corner", {4, 796}, {}, {110, 762}},
             {"top right, panel under the item", {1190, 12}, topPanel, {852 - 8 - 95, 46}},
             {"bottom right, panel over the item", {1190, 788}, bottomPanel, {852 - 8 - 95, 754}},
             {"top left, panel under the item", {40, 12}, leftPanel, {6 + 422 + 8 + 95, 46}},
         }) {
        const auto l = Ui::FlyPath::caption(1.5, c.target, screen, c.avoid);
        EXPECT_EQ(l.pos, c.pos) << c.what;
        const QRectF box(l.pos - QPointF(95, 13), Ui::FlyPath::captionSize);
        EXPECT_TRUE(QRectF(QPointF(0, 0), screen).contains(box)) << c.what;
        EXPECT_FALSE(box.intersects(c.avoid)) << c.what;
    }
    EXPECT_EQ(Ui::FlyIn::captionText(), "Quillory lives up here");
}

TEST(SingleInstance, ASecondStartReachesTheFirstAndStaleLocksAreTakenOver) {
    TestSupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.str());
    Ui::SingleInstance first(folder);
    ASSERT_TRUE(first.acquire());
    Ui::SingleInstance second(folder);
    EXPECT_FALSE(second.acquire());
    QSignalSpy reopened(&first, &Ui::SingleInstance::reopenRequested);
    EXPECT_TRUE(second.notifyRunning());
    EXPECT_TRUE(reopened.wait(5000));

    // A lock left by a process that no longer runs.
    TestSupport::TempDir other;
    const QString lock = QDir(QString::fromStdString(other.str())).filePath("quillory.lock");
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("999999999\nquillory\n\n");
    file.close();
    Ui::SingleInstance heir(QString::fromStdString(other.str()));
    EXPECT_TRUE(heir.acquire());
}

namespace {

// The file manager's side of ShowItems, registered on the tests' private session bus.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

}  // namespace

TEST(Display, RevealAsksTheFileManagerToShowTheItem) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the tests run inside a private session bus";
    FileManagerService service;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    Ui::reveal("/tmp/some folder/Report #1.pdf");
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 1; }, 5000));
    ASSERT_EQ(service.shown.size(), 1);
    EXPECT_EQ(service.shown.front(), "file:///tmp/some%20folder/Report%20%231.pdf");
    EXPECT_EQ(QUrl(service.shown.front()).toLocalFile(), "/tmp/some folder/Report #1.pdf");
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

TEST(Display, OpeningWithNoApplicationForTheFileTellsTheUser) {
    // No desktop entries anywhere: nothing opens a CSV file or a folder.
    TestSupport::TempDir dir;
    const TestSupport::ScopedEnv dataDirs("XDG_DATA_DIRS", dir.str() + "/none");
    const TestSupport::ScopedEnv dataHome("XDG_DATA_HOME", dir.str() + "/none");
    const TestSupport::ScopedEnv config("XDG_CONFIG_HOME", dir.str() + "/none");
    const std::string log = dir.write("Rename log.csv", "status,old_path\n");
    QStringList told;
    const auto connection =
        QObject::connect(&Ui::Notices::instance(), &Ui::Notices::told, [&](const QString& text) { told << text; });
    const QString path = QString::fromStdString(log);
    const QString shown = Ui::abbreviateHome(path);
    Ui::openWithDefaultApplication(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 30000));
    Ui::openWithDefaultApplication(path + ".missing");
    // No file manager on this bus, and nothing to open the folder with.
    Ui::reveal(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }, 30000));
    EXPECT_EQ(told, QStringList({"No application is set up to open " + shown + ".",
                                 "There is nothing at " + shown + ".missing yet.",
                                 "No file manager is set up to show " + shown + "."}));
    QObject::disconnect(connection);
}

#include "components_test.moc"

TEST(Style, TextLinksAndControlEdgesAreReadableInLightAndDarkPalettes) {
    const auto palette = [](QColor window, QColor text, QColor base, QColor link) {
        QPalette p(window);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Window, window);
            p.setColor(group, QPalette::WindowText, text);
            p.setColor(group, QPalette::Base, base);
            p.setColor(group, QPalette::Link, link);
        }
        return p;
    };
    struct Case {
        const char* what;
        QPalette p;
    };
    for (const Case& c : std::vector<Case>{
             {"light", palette(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, QColor(0x00, 0x00, 0xff))},
             {"Qt dark (a light theme's link)",
              palette(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x2a, 0x2a, 0x2a), QColor(0x2a, 0x82, 0xda))},
             {"GTK dark", palette(QColor(0x24, 0x24, 0x24), QColor(0xee, 0xee, 0xee), QColor(0x1e, 0x1e, 0x1e),
                                  QColor(0x1b, 0x6a, 0xcb))},
             {"light with a pale link",
              palette(Qt::white, QColor(0x20, 0x20, 0x20), Qt::white, QColor(0x7f, 0xb2, 0xff))},
         }) {
        for (const QColor bg : {Ui::windowColor(c.p), Ui::cardColor(c.p)}) {
            EXPECT_GE(Ui::contrast(Ui::linkColor(c.p), bg), 4.5) << c.what;
            EXPECT_GE(Ui::contrast(Ui::secondaryColor(c.p), bg), 4.5) << c.what;
            EXPECT_GE(Ui::contrast(Ui::textColor(c.p), bg), 4.5) << c.what;
            EXPECT_GE(Ui::contrast(Ui::controlEdgeColor(c.p), bg), 3.0) << c.what;
            for (auto tint : {Ui::Tint::green, Ui::Tint::red})
                EXPECT_GE(Ui::contrast(Ui::readableOn(Ui::tintColor(tint, c.p), {bg}, 4.6), bg), 4.5) << c.what;
        }
    }
    // Known ratios: black on white 21, white on white 1, and a colour that has enough is kept.
    EXPECT_NEAR(Ui::contrast(Qt::black, Qt::white), 21, 1e-6);
    EXPECT_NEAR(Ui::contrast(Qt::white, Qt::white), 1, 1e-6);
    EXPECT_EQ(Ui::readableOn(QColor(0x20, 0x20, 0x20), {Qt::white}, 4.5), QColor(0x20, 0x20, 0x20));
}
