#include "ui/overview_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/model.h"
#include "settings/date_style.h"
#include "ui/check_box.h"
#include "ui/components.h"
#include "ui/controls.h"
#include "ui/display.h"
#include "ui/list_page.h"
#include "ui/symbols.h"
#include "ui/text_label.h"

namespace Ui {

OverviewView::OverviewView(Model& m, std::function<void(Tab)> selectTab, QWidget* parent)
    : QScrollArea(parent), m_(m), selectTab_(std::move(selectTab)) {
    setObjectName(QStringLiteral("overview"));
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);
    stack->addWidget(welcomeCard(content));
    stack->addWidget(statusLine(content));
    stack->addLayout(tiles(content));
    stack->addWidget(recentCard(content));
    stack->addStretch(1);
    setUpScrollArea(this, content);

    connect(&m_, &Model::settingsChanged, this, [this] {
        updateWelcome();
        updateStatus();
    });
    connect(&m_, &Model::launchAtLoginChanged, this, &OverviewView::updateWelcome);
    connect(&m_, &Model::lastResultChanged, this, &OverviewView::updateStatus);
    connect(&m_, &Model::refreshed, this, &OverviewView::updateStatus);
    connect(&m_, &Model::needsChanged, this, &OverviewView::updateTiles);
    connect(&m_, &Model::reviewChanged, this, &OverviewView::updateTiles);
    connect(&m_, &Model::waitingChanged, this, &OverviewView::updateTiles);
    connect(&m_, &Model::sweepsChanged, this, &OverviewView::updateRecent);
    showModel();
}

QWidget* OverviewView::welcomeCard(QWidget* parent) {
    welcome_ = new Card(QStringLiteral("Welcome"), parent);
    welcome_->setObjectName(QStringLiteral("welcomeCard"));
    welcomeText_ = new QLabel(welcome_);
    welcomeText_->setObjectName(QStringLiteral("welcomeText"));
    welcomeText_->setTextFormat(Qt::PlainText);
    welcomeText_->setWordWrap(true);
    applyText(welcomeText_, TextStyle::callout, true);
    welcome_->content()->addWidget(welcomeText_);
    welcomeLogin_ =
        new CheckBox(QStringLiteral("Start Quillory when I log in (needed for scheduled sweeps)"), welcome_);
    welcomeLogin_->setObjectName(QStringLiteral("welcomeLogin"));
    welcomeLogin_->setFont(Ui::font(TextStyle::callout));
    connect(welcomeLogin_, &QCheckBox::clicked, this, [this](bool on) { m_.setLaunchAtLogin(on); });
    welcome_->content()->addWidget(welcomeLogin_);
    auto* buttons = new QHBoxLayout;
    auto* getStarted = new AccentButton(QStringLiteral("Get started"), welcome_);
    getStarted->setObjectName(QStringLiteral("getStarted"));
    connect(getStarted, &QAbstractButton::clicked, this, [this] {
        Settings s = m_.settings();
        s.welcomed = true;
        m_.setSettings(s);
        if (!m_.launchAtLogin()) m_.setLaunchAtLogin(true);
    });
    auto* reviewFirst = new QPushButton(QStringLiteral("Review settings first"), welcome_);
    reviewFirst->setObjectName(QStringLiteral("reviewSettings"));
    reviewFirst->setFocusPolicy(Qt::TabFocus);
    reviewFirst->setAutoDefault(false);
    connect(reviewFirst, &QPushButton::clicked, this, [this] { selectTab_(Tab::settings); });
    buttons->addWidget(getStarted);
    buttons->addWidget(reviewFirst);
    buttons->addStretch(1);
    welcome_->content()->addLayout(buttons);
    return welcome_;
}

QWidget* OverviewView::statusLine(QWidget* parent) {
    status_ = new QWidget(parent);
    status_->setObjectName(QStringLiteral("statusLine"));
    auto* row = new QHBoxLayout(status_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    statusIcon_ = new QLabel(status_);
    statusIcon_->setFixedSize(15, 15);
    statusText_ = new QLabel(status_);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setWordWrap(true);
    statusText_->setFont(Ui::font(TextStyle::callout));
    row->addWidget(statusIcon_, 0, Qt::AlignTop);
    row->addWidget(statusText_, 1);
    return status_;
}

QLayout* OverviewView::tiles(QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    needsTile_ = new Tile(
        0, QStringLiteral("need a name from you"), QStringLiteral("pencil.line"), Tint::orange,
        [this] { selectTab_(Tab::needs); }, parent);
    needsTile_->setObjectName(QStringLiteral("needsTile"));
    needsTile_->setSingularLabel(QStringLiteral("needs a name from you"));
    reviewTile_ = new Tile(
        0, QStringLiteral("skipped, worth a look"), QStringLiteral("exclamationmark.shield"), Tint::red,
        [this] { selectTab_(Tab::review); }, parent);
    reviewTile_->setObjectName(QStringLiteral("reviewTile"));
    waitingTile_ =
        new Tile(0, QStringLiteral("new files waiting"), QStringLiteral("tray.and.arrow.down"), Tint::blue, {}, parent);
    waitingTile_->setObjectName(QStringLiteral("waitingTile"));
    waitingTile_->setSingularLabel(QStringLiteral("new file waiting"));
    for (Tile* t : {needsTile_, reviewTile_, waitingTile_}) row->addWidget(t, 1);
    return row;
}

QWidget* OverviewView::recentCard(QWidget* parent) {
    recent_ = new Card(QStringLiteral("Most recent"), parent);
    recent_->setObjectName(QStringLiteral("recentCard"));
    recentSummary_ = new QLabel(recent_);
    recentSummary_->setObjectName(QStringLiteral("recentSummary"));
    recentSummary_->setWordWrap(true);
    applyText(recentSummary_, TextStyle::callout, true);
    recent_->content()->addWidget(recentSummary_);
    for (int i = 0; i < 4; ++i) {
        auto* line = new TextLabel(QString(), recent_);
        line->setObjectName(QStringLiteral("recentItem"));
        applyText(line, TextStyle::caption, true);
        line->setElideMode(Qt::ElideMiddle);
        line->setKeptSeparator(QStringLiteral("  →  "));  // both names elide, the arrow stays
        recent_->content()->addWidget(line);
        recentItems_.push_back(line);
    }
    auto* seeAll = new LinkButton(QStringLiteral("See all sweeps"), recent_);
    seeAll->setObjectName(QStringLiteral("seeAllSweeps"));
    seeAll->setFont(Ui::font(TextStyle::caption));
    connect(seeAll, &QAbstractButton::clicked, this, [this] { selectTab_(Tab::history); });
    recent_->content()->addWidget(seeAll, 0, Qt::AlignLeft);
    return recent_;
}

void OverviewView::showModel() {
    updateWelcome();
    updateStatus();
    updateTiles();
    updateRecent();
}

void OverviewView::updateWelcome() {
    const Settings& s = m_.settings();
    welcome_->setVisible(!s.welcomed);
    const QString example = QString::fromStdString(s.compose(sampleDate(), "Quarterly budget", ".xlsx"));
    welcomeText_->setText(QStringLiteral("Quillory tidies new files into names like ") + example +
                          QStringLiteral(". It only looks at files added from now on, in the folders listed under "
                                         "Settings, and keeps a log so every change can be undone."));
    welcomeLogin_->setChecked(m_.launchAtLogin());
}

void OverviewView::updateStatus() {
    const qreal dpr = qApp->devicePixelRatio();
    if (const auto result = m_.lastResult()) {
        const QColor green = tintColor(Tint::green, palette());
        statusIcon_->setPixmap(symbolPixmap(QStringLiteral("checkmark.circle.fill"), 15, green, dpr));
        statusText_->setText(QString::fromStdString(*result));
        setTextColor(statusText_, green);
        status_->show();
    } else if (const auto next = m_.nextScheduled()) {
        const QColor secondary = secondaryColor(palette());
        statusIcon_->setPixmap(symbolPixmap(QStringLiteral("clock"), 15, secondary, dpr));
        statusText_->setText(QStringLiteral("Next sweep ") + weekdayTime(*next));
        setTextColor(statusText_, secondary);
        status_->show();
    } else {
        status_->hide();
    }
}

void OverviewView::updateTiles() {
    needsTile_->setValue(static_cast<qint64>(m_.needs().size()));
    reviewTile_->setValue(static_cast<qint64>(m_.review().size()));
    waitingTile_->setValue(m_.waiting());
}

void OverviewView::updateRecent() {
    const auto& sweeps = m_.sweeps();
    recent_->setVisible(!sweeps.empty());
    if (sweeps.empty()) return;
    const Sweep& s = sweeps.front();
    recentSummary_->setText(QStringLiteral("%1: %2 renamed, %3 skipped, %4 need a name")
                                .arg(niceDate(QString::fromStdString(s.date)), QString::number(s.renamed),
                                     QString::number(s.skipped), QString::number(s.needs)));
    // The last four kept renames, in list order.
    const std::size_t first = s.items.size() > 4 ? s.items.size() - 4 : 0;
    for (std::size_t i = 0; i < recentItems_.size(); ++i) {
        const std::size_t k = first + i;
        TextLabel* line = recentItems_[i];
        line->setVisible(k < s.items.size());
        if (k < s.items.size())
            line->setText(QString::fromStdString(s.items[k].old) + QStringLiteral("  →  ") +
                          QString::fromStdString(s.items[k].newName));
    }
}

}  // namespace Ui
