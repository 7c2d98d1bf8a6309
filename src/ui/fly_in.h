#pragma once
// The fly-in that shows where Quillory lives: four copies of the icon fly on a curve from the
// pointer to the tray item, two ripples ring the item and a caption appears under it. It is
// drawn on a transparent overlay over the whole screen that lets every click through.
#include <QElapsedTimer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace Ui {

// Where each part of the fly-in is at `t` seconds after it starts, in screen-local
// coordinates (origin at the top left, y downwards).
namespace FlyPath {

inline constexpr double flight = 1.15;    // seconds of each icon's flight
inline constexpr double lag = 0.06;       // delay of each trailing copy behind the one before
inline constexpr double arrival = 1.2;    // ripples and caption appear
inline constexpr double openAt = 1.65;    // the panel opens
inline constexpr double removeAt = 3.45;  // the overlay goes
inline constexpr double iconSize = 88;

struct Layer {
    QPointF pos;
    double scale = 0;
    double opacity = 0;
};

// The control point of the curve: a quarter of the way across, pushed 120 to the left, at
// half height.
QPointF control(QPointF start, QPointF target);
// Icon layer `i` (0 the lead, 1 to 3 the fainter copies behind it).
Layer icon(int i, double t, QPointF start, QPointF target);
// Ripple `k` (0 or 1) around the target: its scale of a 28-wide ring and its opacity; an
// opacity of 0 draws nothing.
Layer ripple(int k, double t, QPointF target);
// The caption "Quillory lives up here": its centre and opacity. It sits 34 under the target,
// or 34 over it when the target is in the lower half of the screen (a tray at the bottom);
// its centre keeps at least 110 from the screen's left and right edges and the whole caption
// stays on the screen; and when it would cover `avoid` (where the panel is about to open), it
// moves beside it, to the left where there is room, else to the right.
Layer caption(double t, QPointF target, QSizeF screen, QRectF avoid = {});
inline constexpr QSizeF captionSize{190, 26};

}  // namespace FlyPath

class FlyIn : public QWidget {
    Q_OBJECT
public:
    // `start` and `target` in global coordinates on `screen`'s area `screenGeometry`; the
    // caption keeps off `avoid` (global; where the panel will open).
    FlyIn(const QRect& screenGeometry, QPointF start, QPointF target, const QRect& avoid = {});

    // Shows the overlay and starts the animation.
    void play();

    // Draws the fly-in as it is `t` seconds after its start, onto a painter whose origin is the
    // screen's top left.
    void paintAt(QPainter& p, double t) const;

    static QString captionText() { return QStringLiteral("Quillory lives up here"); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointF start_, target_;
    QRectF avoid_;
    QPixmap icon_;
    QElapsedTimer clock_;
    QTimer frames_;
};

}  // namespace Ui
