#include "ui/content_view.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>

#include "model/model.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/display.h"
#include "ui/file_lists.h"
#include "ui/history_view.h"
#include "ui/overview_view.h"
#include "ui/settings_view.h"
#include "ui/style.h"
#include "ui/symbols.h"

namespace Ui {

ContentView::ContentView(QWidget* parent) : QWidget(parent), m_(std::make_unique<Model>()) {
    setObjectName(QStringLiteral("contentView"));
    installAccessibility();
    setStyleSheet(panelStyleSheet(palette()));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(header());

    QStringList titles;
    for (Tab t : allTabs) titles << title(t);
    tabBar_ = new Segmented(titles, this);
    tabBar_->setObjectName(QStringLiteral("tabBar"));
    tabBar_->setKind(Segmented::Kind::tabs);
    tabBar_->setAccessibleName(QStringLiteral("Tabs"));
    connect(tabBar_, &Segmented::activated, this, [this](int i) { setTab(allTabs[static_cast<std::size_t>(i)]); });
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(14, 0, 14, 8);
    tabRow->addWidget(tabBar_);
    stack->addLayout(tabRow);
    stack->addWidget(new Divider(this));

    pages_ = new QStackedWidget(this);
    pages_->addWidget(new OverviewView(*m_, [this](Tab t) { setTab(t); }));
    pages_->addWidget(new NeedsList(*m_));
    pages_->addWidget(new ReviewList(*m_));
    pages_->addWidget(new HistoryView(*m_));
    pages_->addWidget(new SettingsView(*m_));
    stack->addWidget(pages_, 1);
    stack->addWidget(new Divider(this));
    stack->addWidget(failureLine());
    stack->addWidget(footer());

    connect(m_.get(), &Model::runningChanged, this, &ContentView::updateHeader);
    connect(m_.get(), &Model::lastRunChanged, this, &ContentView::updateHeader);
    connect(m_.get(), &Model::lastResultChanged, this, &ContentView::updateHeader);
    connect(m_.get(), &Model::settingsChanged, this, &ContentView::updateFooter);
    connect(m_.get(), &Model::apiKeyChanged, this, &ContentView::updateFooter);
    connect(m_.get(), &Model::failureChanged, this, &ContentView::updateFailure);
    connect(&Notices::instance(), &Notices::told, this, [this](const QString& text) {
        notice_ = text;
        updateFailure();
    });
    clock_.setInterval(20 * 1000);
    connect(&clock_, &QTimer::timeout, this, &ContentView::updateHeader);
    updateHeader();
    updateFooter();
    updateFailure();
    setFixedSize(preferredSize());
}

QSize ContentView::preferredSize() const {
    // The frame's own parts grow with the font; the tab contents scroll.
    const QSize base(420, 580);
    const QSize needed = layout()->totalMinimumSize();
    const int pageMinimum = pages_->minimumSizeHint().height();
    const int frame = needed.height() - pageMinimum;
    const qreal scale = qMax<qreal>(1.0, QFontInfo(font()).pointSizeF() / 10.0);
    return {qMax(base.width(), needed.width()), qMax(qRound(base.height() * scale), frame + 300)};
}

void ContentView::fitWithin(const QSize& limit) {
    limit_ = limit;
    setFixedSize(preferredSize().boundedTo(limit_));
}

QList<QWidget*> ContentView::focusChain() const {
    // Depth first in the order the widgets were made, which is the order they are shown in;
    // a field made of parts (a time field and its editor) is one stop.
    QList<QWidget*> chain;
    const std::function<void(const QWidget*)> walk = [&](const QWidget* parent) {
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !w->isVisibleTo(this) || !w->isEnabled()) continue;
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) chain << w;
            if (!qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w)) walk(w);
        }
    };
    walk(this);
    return chain;
}

bool ContentView::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = focusChain();
    if (chain.isEmpty()) return QWidget::focusNextPrevChild(next);
    QWidget* current = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < chain.size(); ++i)
        if (chain[i] == current || chain[i]->isAncestorOf(current)) at = i;
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    QWidget* target = chain[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* p = target->parentWidget(); p && p != this; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(target, 0, 12);
    return true;
}

ContentView::~ContentView() {
    // The views go first; they hold references to the model.
    delete pages_;
    pages_ = nullptr;
}

void ContentView::setTab(Tab t) {
    tab_ = t;
    const int i = static_cast<int>(t);
    tabBar_->setCurrentIndex(i);
    if (pages_->currentIndex() != i) {
        pages_->setCurrentIndex(i);
        notice_.clear();
        updateFailure();
        emit tabChanged(t);
    }
}

QWidget* ContentView::page(Tab t) const { return pages_->widget(static_cast<int>(t)); }

HistoryView* ContentView::historyView() const { return static_cast<HistoryView*>(page(Tab::history)); }

QWidget* ContentView::header() {
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto* icon = new QLabel(w);
    icon->setPixmap(appIconPixmap(38, qApp->devicePixelRatio()));
    icon->setFixedSize(38, 38);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(QStringLiteral("Quillory"), w);
    applyText(name, TextStyle::headline);
    status_ = new QLabel(w);
    status_->setObjectName(QStringLiteral("headerStatus"));
    applyText(status_, TextStyle::caption, true);
    texts->addWidget(name);
    texts->addWidget(status_);
    row->addLayout(texts);
    row->addStretch(1);
    sweep_ = new AccentButton(QStringLiteral("Sweep now"), w);
    sweep_->setObjectName(QStringLiteral("sweepButton"));
    sweep_->setFixedSize(sweep_->sizeHint());
    connect(sweep_, &QAbstractButton::clicked, m_.get(), &Model::sweepNow);
    row->addWidget(sweep_, 0, Qt::AlignVCenter);
    return w;
}

QWidget* ContentView::failureLine() {
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("failureLine"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setContentsMargins(14, 8, 14, 0);
    applyText(failure_, TextStyle::caption, false);
    return failure_;
}

QWidget* ContentView::footer() {
    auto* w = new QWidget(this);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    mode_ = new QLabel(w);
    mode_->setObjectName(QStringLiteral("namingMode"));
    applyText(mode_, TextStyle::caption, true);
    row->addWidget(mode_);
    row->addStretch(1);
    auto* openLog = new LinkButton(QStringLiteral("Open log"), w);
    openLog->setObjectName(QStringLiteral("openLog"));
    openLog->setFont(Ui::font(TextStyle::caption));
    connect(openLog, &QAbstractButton::clicked, this,
            [this] { openWithDefaultApplication(QString::fromStdString(m_->settings().logURL())); });
    // Both are commands, not places to go: buttons to assistive technology, links to the eye.
    setAccessibleRole(openLog, QAccessible::Button);
    auto* quit = new LinkButton(QStringLiteral("Quit"), w);
    setAccessibleRole(quit, QAccessible::Button);
    quit->setObjectName(QStringLiteral("quit"));
    quit->setFont(Ui::font(TextStyle::caption));
    connect(quit, &QAbstractButton::clicked, this, &ContentView::quitRequested);
    row->addWidget(openLog);
    row->addWidget(quit);
    return w;
}

void ContentView::updateHeader() {
    const bool running = m_->running();
    // The sweep state's lastRun also records the first start; only a message says a sweep ran.
    status_->setText(running             ? QStringLiteral("Sweeping now…")
                     : !m_->lastResult() ? QStringLiteral("No sweep yet")
                                         : QStringLiteral("Last sweep ") + relative(m_->lastRun()));
    sweep_->setBusy(running);  // stays enabled, and so keeps the focus
}

void ContentView::updateFooter() {
    // The naming mode depends on the stored key only while remote descriptions are on.
    if (m_->settings().useAI && isVisible()) m_->wantApiKey();
    const bool claude = m_->settings().useAI && !m_->apiKey().empty();
    mode_->setText(claude ? QStringLiteral("Claude naming on") : QStringLiteral("Naming on this computer"));
}

void ContentView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange)
        setFixedSize(preferredSize().boundedTo(limit_));
    QWidget::changeEvent(e);
}

void ContentView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    updateHeader();
    updateFooter();
    clock_.start();
    m_->refresh(true);
}

void ContentView::hideEvent(QHideEvent* e) {
    clock_.stop();
    notice_.clear();
    updateFailure();
    QWidget::hideEvent(e);
}

void ContentView::updateFailure() {
    if (!failure_) return;
    // A change that did not take comes first; a notice lasts until the tab changes.
    const auto& failure = m_->failure();
    const QString text = failure ? QString::fromStdString(*failure) : notice_;
    failure_->setText(text);
    failure_->setAccessibleName(text);
    setTextColor(failure_, tintColor(Tint::red, palette()));
    failure_->setVisible(!text.isEmpty());
}

}  // namespace Ui
