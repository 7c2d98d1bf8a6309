#include "ui/list_page.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/components.h"
#include "ui/controls.h"
#include "ui/style.h"

namespace Ui {
namespace {

// The rounded box behind the rows.
class InsetBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor(palette()));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

void setUpScrollArea(QScrollArea* area, QWidget* content) {
    area->setFrameShape(QFrame::NoFrame);
    // Not a stop of the Tab key itself: focusing a control inside scrolls it into view.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    // Only ever vertically: bringing a wide control into view must not shift the page sideways.
    QScrollBar* sideways = area->horizontalScrollBar();
    QObject::connect(sideways, &QScrollBar::valueChanged, area, [sideways](int v) {
        if (v != sideways->minimum()) sideways->setValue(sideways->minimum());
    });
    // A slim bar with a rounded thumb and no arrows, as tray utilities have.
    QColor thumb = textColor(area->palette());
    thumb.setAlphaF(0.28);
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px 2px 0; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; margin: 0 2px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(thumb.name(QColor::HexArgb)));
}

QScrollArea* makeScrollArea(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    setUpScrollArea(area, content);
    return area;
}

QWidget* empty(const QString& title, const QString& message, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("emptyState"));
    auto* stack = new QVBoxLayout(w);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(6);
    stack->addStretch(1);
    auto* symbol = symbolLabel(QStringLiteral("checkmark.seal"), 34, secondaryColor(w->palette()), w);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    stack->addSpacing(2);
    auto* t = new QLabel(title, w);
    t->setObjectName(QStringLiteral("emptyTitle"));
    applyText(t, TextStyle::headline);
    stack->addWidget(t, 0, Qt::AlignHCenter);
    auto* m = new QLabel(message, w);
    m->setObjectName(QStringLiteral("emptyMessage"));
    applyText(m, TextStyle::callout, true);
    m->setAlignment(Qt::AlignHCenter);
    m->setWordWrap(true);
    stack->addWidget(m);
    stack->addStretch(1);
    return w;
}

ListPage::ListPage(const QString& emptyTitle, const QString& emptyMessage, QWidget* parent)
    : QStackedWidget(parent), box_(new InsetBox) {
    addWidget(empty(emptyTitle, emptyMessage, this));
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(14, 12, 14, 14);
    outer->addWidget(box_);
    outer->addStretch(1);
    boxLayout_ = new QVBoxLayout(box_);
    boxLayout_->setContentsMargins(12, 4, 8, 4);
    boxLayout_->setSpacing(0);
    auto* scroll = makeScrollArea(content, this);
    addWidget(scroll);
    setCurrentIndex(0);
}

void ListPage::setRows(const std::vector<QWidget*>& rows) {
    // Take the old rows and their separators out at once; delete them once control has
    // returned to the event loop, since one of them may be handling the event that led here.
    while (QLayoutItem* item = boxLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    rows_ = rows;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) boxLayout_->addWidget(new Divider(box_));
        rows_[i]->setParent(box_);
        boxLayout_->addWidget(rows_[i]);
        rows_[i]->show();
    }
    setCurrentIndex(rows_.empty() ? 0 : 1);
}

}  // namespace Ui
