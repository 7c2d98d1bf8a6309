#include "ui/symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The drawings are compiled into this library; make sure they are registered before use.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace Ui {
namespace {

QPixmap renderSvg(const QString& file, int size, qreal dpr) {
    static const bool registered = (initResources(), true);
    (void)registered;
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pm.width(), pm.height()));
    p.end();
    pm.setDevicePixelRatio(dpr);
    return pm;
}

}  // namespace

QIcon appIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            i.addPixmap(renderSvg(QStringLiteral(":/icons/quillory.svg"), size, 1.0));
        return i;
    }();
    return icon;
}

QPixmap appIconPixmap(int size, qreal dpr) { return renderSvg(QStringLiteral(":/icons/quillory.svg"), size, dpr); }

QString themeName(const QString& symbol) {
    static const QHash<QString, QString> names{
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("emblem-default-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("pencil.line"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("security-medium-symbolic")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("minus.circle"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("nosign"), QStringLiteral("action-unavailable-symbolic")},
        {QStringLiteral("magnifyingglass.circle"), QStringLiteral("system-search-symbolic")},
    };
    return names.value(symbol);
}

QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal dpr) {
    QPixmap pm;
    const QString theme = themeName(symbol);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) pm = QIcon::fromTheme(theme).pixmap(QSize(size, size), dpr);
    const QString bundled = QStringLiteral(":/symbols/%1.svg").arg(symbol);
    if (pm.isNull() && QFile::exists(bundled)) pm = renderSvg(bundled, size, dpr);
    if (pm.isNull()) return pm;
    // One colour: keep the drawing's coverage, replace its colour.
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(pm.size()) / pm.devicePixelRatio()), color);
    p.end();
    return pm;
}

}  // namespace Ui
