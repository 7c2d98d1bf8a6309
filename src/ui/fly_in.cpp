#include "ui/fly_in.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "ui/style.h"
#include "ui/symbols.h"

namespace Ui {
namespace FlyPath {
namespace {

// Linear interpolation through keyframe `values` at key `times` (both from 0 to 1).
template <std::size_t N>
double keyframes(double u, const std::array<double, N>& values, const std::array<double, N>& times) {
    if (u <= times.front()) return values.front();
    for (std::size_t k = 1; k < N; ++k) {
        if (u <= times[k]) {
            const double span = times[k] - times[k - 1];
            const double f = span > 0 ? (u - times[k - 1]) / span : 1;
            return values[k - 1] + f * (values[k] - values[k - 1]);
        }
    }
    return values.back();
}

// The timing curve with control points (x1, y1) and (x2, y2): progress at time fraction u.
double cubicBezier(double u, double x1, double y1, double x2, double y2) {
    auto at = [](double s, double a, double b) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    double lo = 0, hi = 1, s = u;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (at(s, x1, x2) < u)
            lo = s;
        else
            hi = s;
    }
    return at(s, y1, y2);
}

double fraction(double t, double begin, double duration) { return std::clamp((t - begin) / duration, 0.0, 1.0); }

}  // namespace

QPointF control(QPointF start, QPointF target) {
    return {start.x() + 0.25 * (target.x() - start.x()) - 120, (start.y() + target.y()) / 2};
}

Layer icon(int i, double t, QPointF start, QPointF target) {
    const double u = fraction(t, i * lag, flight);
    const double s = cubicBezier(u, 0.45, 0, 0.2, 1);
    const QPointF c = control(start, target);
    Layer l;
    l.pos = (1 - s) * (1 - s) * start + 2 * (1 - s) * s * c + s * s * target;
    l.scale = keyframes<4>(u, {0.6, 1.15, 1.0, 0.25}, {0, 0.12, 0.3, 1});
    const double peak = i == 0 ? 1.0 : 0.28 - 0.05 * i;
    const double end = i == 0 ? 1.0 : 0.0;
    l.opacity = keyframes<4>(u, {0, peak, peak, end}, {0, 0.1, 0.85, 1});
    return l;
}

Layer ripple(int k, double t, QPointF target) {
    Layer l;
    l.pos = target;
    if (t < arrival) return l;  // not there yet
    const double begin = arrival + 0.25 * k;
    if (t >= begin + 0.9) return l;  // done: invisible
    const double u = fraction(t, begin, 0.9);
    l.scale = 0.6 + u * (2.6 - 0.6);
    l.opacity = 0.9 * (1 - u);
    return l;
}

Layer caption(double t, QPointF target, QSizeF screen, QRectF avoid) {
    Layer l;
    const double halfW = captionSize.width() / 2, halfH = captionSize.height() / 2;
    const bool above = target.y() > screen.height() / 2;
    const auto keepOn = [&](double x, double y) {
        return QPointF(
            std::clamp(x, std::min(110.0, screen.width() / 2), std::max(screen.width() - 110, screen.width() / 2)),
            std::clamp(y, halfH, std::max(halfH, screen.height() - halfH)));
    };
    l.pos = keepOn(target.x(), target.y() + (above ? -34 : 34));
    const auto box = [&](QPointF c) {
        return QRectF(c.x() - halfW, c.y() - halfH, captionSize.width(), captionSize.height());
    };
    if (!avoid.isEmpty() && box(l.pos).intersects(avoid)) {
        const double gap = 8;
        const double left = avoid.left() - gap - halfW, right = avoid.right() + gap + halfW;
        l.pos.setX(left - halfW >= 0 ? left : right);
        l.pos.setY(std::clamp(l.pos.y(), halfH, std::max(halfH, screen.height() - halfH)));
    }
    l.scale = 1;
    if (t < arrival) return l;
    l.opacity = keyframes<4>(fraction(t, arrival, 2.0), {0, 1, 1, 0}, {0, 0.15, 0.8, 1});
    return l;
}

}  // namespace FlyPath

FlyIn::FlyIn(const QRect& screenGeometry, QPointF start, QPointF target, const QRect& avoid)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      start_(start - screenGeometry.topLeft()),
      target_(target - screenGeometry.topLeft()),
      avoid_(avoid.isEmpty() ? QRectF() : QRectF(avoid.translated(-screenGeometry.topLeft()))),
      icon_(appIconPixmap(static_cast<int>(FlyPath::iconSize), qApp->devicePixelRatio())) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(screenGeometry);
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void FlyIn::play() {
    show();
    clock_.start();
    frames_.start();
}

void FlyIn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintAt(p, clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0);
}

void FlyIn::paintAt(QPainter& p, double t) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Trailing copies first, so the lead icon is drawn on top.
    for (int i = 3; i >= 0; --i) {
        const FlyPath::Layer l = FlyPath::icon(i, t, start_, target_);
        if (l.opacity <= 0) continue;
        const double size = FlyPath::iconSize * l.scale;
        p.setOpacity(l.opacity);
        p.drawPixmap(QRectF(l.pos.x() - size / 2, l.pos.y() - size / 2, size, size), icon_, QRectF(icon_.rect()));
    }
    const QColor accent = accentColor(palette());
    for (int k = 0; k < 2; ++k) {
        const FlyPath::Layer r = FlyPath::ripple(k, t, target_);
        if (r.opacity <= 0) continue;
        p.setOpacity(r.opacity);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 2.5 * r.scale));
        p.drawEllipse(r.pos, 14 * r.scale, 14 * r.scale);
    }
    const FlyPath::Layer c = FlyPath::caption(t, target_, QSizeF(size()), avoid_);
    if (c.opacity > 0) {
        p.setOpacity(c.opacity);
        const QRectF box(c.pos - QPointF(FlyPath::captionSize.width() / 2, FlyPath::captionSize.height() / 2),
                         FlyPath::captionSize);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, qRound(0.78 * 255)));
        p.drawRoundedRect(box, 8, 8);
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, captionText());
    }
    p.setOpacity(1);
}

}  // namespace Ui
