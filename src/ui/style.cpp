#include "ui/style.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace Ui {

void useNativeLookingStyle() {
    if (QApplication::style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
}

QFont font(TextStyle style, int weight) {
    QFont f = QApplication::font();
    const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    qreal size = base;
    int ownWeight = QFont::Normal;
    switch (style) {
        case TextStyle::body: break;
        case TextStyle::headline:
            size = base + 1;
            ownWeight = QFont::Bold;
            break;
        case TextStyle::subheadline: size = base - 0.5; break;
        case TextStyle::callout: size = base - 0.5; break;
        case TextStyle::caption: size = base - 1; break;
        case TextStyle::caption2: size = base - 1.5; break;
    }
    f.setPointSizeF(qMax(size, 7.0));
    f.setWeight(static_cast<QFont::Weight>(weight >= 0 ? weight : ownWeight));
    return f;
}

void applyText(QWidget* w, TextStyle style, bool secondary, int weight) {
    w->setFont(font(style, weight));
    if (secondary) setTextColor(w, secondaryColor(w->palette()));
}

bool isDark(const QPalette& p) { return p.color(QPalette::Window).lightnessF() < 0.5; }

QColor textColor(const QPalette& p) { return p.color(QPalette::WindowText); }

QColor secondaryColor(const QPalette& p) {
    QColor c = textColor(p);
    c.setAlphaF(isDark(p) ? 0.6 : 0.58);
    // Dimmed, but still readable on a card.
    return readableOn(c, {windowColor(p), cardColor(p)}, 4.6);
}

QColor fillColor(const QPalette& p) {
    QColor c = textColor(p);
    c.setAlphaF(isDark(p) ? 0.08 : 0.055);
    return c;
}

QColor separatorColor(const QPalette& p) {
    QColor c = textColor(p);
    c.setAlphaF(0.13);
    return c;
}

QColor accentColor(const QPalette& p) { return p.color(QPalette::Active, QPalette::Highlight); }

QColor linkColor(const QPalette& p) {
    // A theme's link colour is made for its base (a dark theme's often for a light one).
    return readableOn(p.color(QPalette::Active, QPalette::Link), {windowColor(p), cardColor(p)}, 4.6);
}

QColor focusColor(const QPalette& p) { return p.color(QPalette::Active, QPalette::Highlight); }

bool showsFocusMark(const QWidget* w) {
    return w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter& p, const QRectF& rect, qreal radius, const QPalette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(focusColor(palette), 2));
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

QColor tintColor(Tint tint, const QPalette& p) {
    const bool dark = isDark(p);
    switch (tint) {
        case Tint::green: return dark ? QColor(0x32, 0xd7, 0x4b) : QColor(0x1f, 0x9d, 0x45);
        case Tint::orange: return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xf0, 0x8a, 0x00);
        case Tint::red: return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xe5, 0x34, 0x2a);
        case Tint::blue: return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    }
    return textColor(p);
}

QString panelStyleSheet(const QPalette& p) {
    const auto css = [](QColor c) { return c.name(QColor::HexArgb); };
    const QColor base = isDark(p) ? p.color(QPalette::Window).lighter(135) : p.color(QPalette::Base);
    QColor border = textColor(p);
    border.setAlphaF(0.2);
    const auto mix = [](const QColor& a, const QColor& b, double f) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
    };
    const QColor hover = mix(base, textColor(p), 0.05);
    const QColor pressed = mix(base, textColor(p), 0.12);
    return QStringLiteral(
               // One focus mark: the border, without the style's own focus rectangle inside it.
               "QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; padding: 3px 11px;"
               " min-height: 18px; color: %3; outline: none; }"
               "QPushButton:hover { background: %4; }"
               "QPushButton:pressed { background: %5; }"
               "QPushButton:disabled { color: %6; }"
               "QPushButton:focus { border: 2px solid %7; padding: 2px 10px; }"
               "QPushButton[role=\"destructive\"] { color: %8; }")
        .arg(css(base), css(border), css(textColor(p)), css(hover), css(pressed), css(secondaryColor(p)),
             css(focusColor(p)), css(readableOn(tintColor(Tint::red, p), {base, hover, pressed}, 4.6)));
}

namespace {

QColor over(const QColor& fg, const QColor& bg) {
    const double a = fg.alphaF();
    return QColor::fromRgbF(static_cast<float>(fg.redF() * a + bg.redF() * (1 - a)),
                            static_cast<float>(fg.greenF() * a + bg.greenF() * (1 - a)),
                            static_cast<float>(fg.blueF() * a + bg.blueF() * (1 - a)));
}

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double contrast(const QColor& fg, const QColor& bg) {
    const QColor solidBg = over(bg, Qt::white);
    const double a = luminance(over(fg, solidBg)), b = luminance(solidBg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& fg, std::initializer_list<QColor> backgrounds, double ratio) {
    const auto enough = [&](const QColor& c) {
        for (const QColor& bg : backgrounds)
            if (contrast(c, bg) < ratio) return false;
        return true;
    };
    if (enough(fg)) return fg;
    double dark = 0;
    for (const QColor& bg : backgrounds) dark += luminance(over(bg, Qt::white)) < 0.18 ? 1 : -1;
    const QColor towards = dark > 0 ? QColor(Qt::white) : QColor(Qt::black);
    // Less translucent first, then ever closer to the far end.
    QColor c = fg;
    while (c.alphaF() < 1.0 && !enough(c)) c.setAlphaF(std::min(1.0, c.alphaF() + 0.05));
    for (int step = 1; step <= 20 && !enough(c); ++step) {
        const double f = step / 20.0;
        c = QColor::fromRgbF(static_cast<float>(fg.redF() + (towards.redF() - fg.redF()) * f),
                             static_cast<float>(fg.greenF() + (towards.greenF() - fg.greenF()) * f),
                             static_cast<float>(fg.blueF() + (towards.blueF() - fg.blueF()) * f));
    }
    return c;
}

QColor windowColor(const QPalette& p) { return p.color(QPalette::Active, QPalette::Window); }

QColor cardColor(const QPalette& p) { return over(fillColor(p), windowColor(p)); }

QColor controlEdgeColor(const QPalette& p) {
    QColor edge = textColor(p);
    edge.setAlphaF(0.45);
    return readableOn(edge, {windowColor(p), cardColor(p)}, 3.6);
}

void setTextColor(QWidget* w, const QColor& wanted) {
    QPalette p = w->palette();
    const QColor c = readableOn(wanted, {windowColor(p), cardColor(p)}, 4.6);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, c);
        p.setColor(group, QPalette::Text, c);
        p.setColor(group, QPalette::ButtonText, c);
    }
    w->setPalette(p);
}

}  // namespace Ui
