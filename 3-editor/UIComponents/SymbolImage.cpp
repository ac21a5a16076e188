#include "UIComponents/SymbolImage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace SymbolImage {
namespace {

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("pencil.line"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("book"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("minus"), QStringLiteral("window-minimize-symbolic")},
        {QStringLiteral("plus.square"), QStringLiteral("window-maximize-symbolic")},
        // Chevrons are all drawn here (paintFallback), so every disclosure and find arrow has one
        // outline look.
        // The inspector and the zoom menu.
        {QStringLiteral("sidebar.trailing"), QStringLiteral("sidebar-show-right-symbolic")},
        {QStringLiteral("doc"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("book.pages"), QStringLiteral("view-dual-symbolic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("document-print-preview-symbolic")},
        // The settings window's tabs.
        {QStringLiteral("textformat"), QStringLiteral("preferences-desktop-font-symbolic")},
        {QStringLiteral("paragraphsign"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("text.badge.checkmark"), QStringLiteral("tools-check-spelling-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        // The slash menu's rows.
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet-symbolic")},
        {QStringLiteral("list.number"), QStringLiteral("view-list-ordered-symbolic")},
        {QStringLiteral("checklist"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("bold"), QStringLiteral("format-text-bold-symbolic")},
        {QStringLiteral("italic"), QStringLiteral("format-text-italic-symbolic")},
        {QStringLiteral("strikethrough"), QStringLiteral("format-text-strikethrough-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("exclamationmark.octagon"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh-symbolic")},
        // Callout kinds and task boxes of the reading page.
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("dialog-question-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("process-stop-symbolic")},
        {QStringLiteral("bolt.fill"), QStringLiteral("thunderbolt-symbolic")},
        {QStringLiteral("list.bullet.clipboard"), QStringLiteral("edit-paste-symbolic")},
        {QStringLiteral("square"), QStringLiteral("checkbox-symbolic")},
        {QStringLiteral("checkmark.square"), QStringLiteral("checkbox-checked-symbolic")},
        // The kit's toolbar glyphs and colour controls.
        {QStringLiteral("eye"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("underline"), QStringLiteral("format-text-underline-symbolic")},
        {QStringLiteral("squareshape.split.2x2"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("paintpalette"), QStringLiteral("preferences-color-symbolic")},
    };
    return names;
}

// The SVG file of a theme icon: the scalable folders of Adwaita under each icon search path.
QString themeFile(const QString &name)
{
    static QHash<QString, QString> found;
    if (auto it = found.constFind(name); it != found.constEnd())
        return *it;
    QStringList roots = QIcon::themeSearchPaths();
    roots << QStringLiteral("/usr/share/icons") << QStringLiteral("/usr/local/share/icons");
    QString path;
    for (const QString &root : roots) {
        const QDir scalable(root + QStringLiteral("/Adwaita/scalable"));
        if (!scalable.exists())
            continue;
        for (const QString &category : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString candidate = scalable.filePath(category + u'/' + name + QStringLiteral(".svg"));
            if (QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
        if (!path.isEmpty())
            break;
    }
    found.insert(name, path);
    return path;
}

// Plus, minus, the cross, a page and a folder.
bool paintBasicFallback(const QString &symbol, QPainter &p, double size)
{
    const double m = size * 0.2;
    if (symbol == QLatin1String("plus")) {
        p.drawLine(QPointF(size / 2, m), QPointF(size / 2, size - m));
        p.drawLine(QPointF(m, size / 2), QPointF(size - m, size / 2));
        return true;
    }
    if (symbol == QLatin1String("minus")) {
        p.drawLine(QPointF(m, size / 2), QPointF(size - m, size / 2));
        return true;
    }
    if (symbol == QLatin1String("xmark")) {
        p.drawLine(QPointF(m, m), QPointF(size - m, size - m));
        p.drawLine(QPointF(size - m, m), QPointF(m, size - m));
        return true;
    }
    if (symbol == QLatin1String("doc.text") || symbol == QLatin1String("book")) {
        p.drawRoundedRect(QRectF(m, m * 0.6, size - 2 * m, size - 1.2 * m), size / 12, size / 12);
        return true;
    }
    if (symbol == QLatin1String("folder")) {
        QPainterPath path;
        path.moveTo(m * 0.6, size * 0.3);
        path.lineTo(size * 0.42, size * 0.3);
        path.lineTo(size * 0.5, size * 0.4);
        path.lineTo(size - m * 0.6, size * 0.4);
        path.lineTo(size - m * 0.6, size * 0.8);
        path.lineTo(m * 0.6, size * 0.8);
        path.closeSubpath();
        p.drawPath(path);
        return true;
    }
    return false;
}

// The focus button's rays and the leave-focus arrows, which Adwaita lacks.
bool paintFocusFallback(const QString &symbol, QPainter &p, double size)
{
    if (symbol == QLatin1String("rays")) {
        const QPointF c(size / 2, size / 2);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            const QPointF d(std::cos(a), std::sin(a));
            p.drawLine(c + d * size * 0.18, c + d * size * 0.42);
        }
        return true;
    }
    if (symbol == QLatin1String("arrow.down.right.and.arrow.up.left")) {
        p.drawLine(QPointF(size * 0.12, size * 0.12), QPointF(size * 0.42, size * 0.42));
        p.drawPolyline(QList<QPointF>{{size * 0.42, size * 0.2}, {size * 0.42, size * 0.42}, {size * 0.2, size * 0.42}});
        p.drawLine(QPointF(size * 0.88, size * 0.88), QPointF(size * 0.58, size * 0.58));
        p.drawPolyline(QList<QPointF>{{size * 0.58, size * 0.8}, {size * 0.58, size * 0.58}, {size * 0.8, size * 0.58}});
        return true;
    }
    return false;
}

// The zoom menu's fit-width arrows, which Adwaita lacks.
bool paintZoomFallback(const QString &symbol, QPainter &p, double size)
{
    if (symbol == QLatin1String("arrow.left.and.right")) {
        p.drawLine(QPointF(size * 0.12, size / 2), QPointF(size * 0.88, size / 2));
        p.drawPolyline(QList<QPointF>{{size * 0.3, size * 0.32}, {size * 0.12, size / 2}, {size * 0.3, size * 0.68}});
        p.drawPolyline(QList<QPointF>{{size * 0.7, size * 0.32}, {size * 0.88, size / 2}, {size * 0.7, size * 0.68}});
        return true;
    }
    return false;
}

// The find bar's symbols.
bool paintFindFallback(const QString &symbol, QPainter &p, double size)
{
    if (symbol == QLatin1String("chevron.up")) {
        p.drawPolyline(QList<QPointF>{{size * 0.2, size * 0.64}, {size * 0.5, size * 0.34}, {size * 0.8, size * 0.64}});
        return true;
    }
    if (symbol == QLatin1String("magnifyingglass")) {
        p.drawEllipse(QPointF(size * 0.42, size * 0.42), size * 0.27, size * 0.27);
        p.drawLine(QPointF(size * 0.62, size * 0.62), QPointF(size * 0.86, size * 0.86));
        return true;
    }
    if (symbol == QLatin1String("text.viewfinder")) {
        const double a = size * 0.12, b = size * 0.88, k = size * 0.26;
        p.drawPolyline(QList<QPointF>{{a, a + k}, {a, a}, {a + k, a}});
        p.drawPolyline(QList<QPointF>{{b - k, a}, {b, a}, {b, a + k}});
        p.drawPolyline(QList<QPointF>{{b, b - k}, {b, b}, {b - k, b}});
        p.drawPolyline(QList<QPointF>{{a + k, b}, {a, b}, {a, b - k}});
        for (const double y : {size * 0.4, size * 0.6})
            p.drawLine(QPointF(size * 0.32, y), QPointF(size * 0.68, y));
        return true;
    }
    if (symbol == QLatin1String("chevron.left") || symbol == QLatin1String("chevron.right") ||
        symbol == QLatin1String("chevron.down")) {
        if (symbol == QLatin1String("chevron.left"))
            p.drawPolyline(QList<QPointF>{{size * 0.62, size * 0.2}, {size * 0.32, size * 0.5}, {size * 0.62, size * 0.8}});
        else if (symbol == QLatin1String("chevron.right"))
            p.drawPolyline(QList<QPointF>{{size * 0.38, size * 0.2}, {size * 0.68, size * 0.5}, {size * 0.38, size * 0.8}});
        else
            p.drawPolyline(QList<QPointF>{{size * 0.2, size * 0.36}, {size * 0.5, size * 0.66}, {size * 0.8, size * 0.36}});
        return true;
    }
    return false;
}

// Symbols of the slash menu that Adwaita has no icon for.
bool paintSlashFallback(const QString &symbol, QPainter &p, double size)
{
    if (symbol == QLatin1String("text.quote") || symbol == QLatin1String("quote.opening")) {
        p.setBrush(Qt::black);
        for (const double x : {size * 0.3, size * 0.66}) {
            p.drawEllipse(QPointF(x, size * 0.42), size * 0.1, size * 0.1);
            QPainterPath tail;
            tail.moveTo(x + size * 0.1, size * 0.42);
            tail.quadTo(x + size * 0.1, size * 0.68, x - size * 0.1, size * 0.74);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tail);
            p.setBrush(Qt::black);
        }
        return true;
    }
    if (symbol == QLatin1String("chevron.left.forwardslash.chevron.right")) {
        p.drawPolyline(QList<QPointF>{{size * 0.3, size * 0.3}, {size * 0.1, size * 0.5}, {size * 0.3, size * 0.7}});
        p.drawPolyline(QList<QPointF>{{size * 0.7, size * 0.3}, {size * 0.9, size * 0.5}, {size * 0.7, size * 0.7}});
        p.drawLine(QPointF(size * 0.58, size * 0.22), QPointF(size * 0.42, size * 0.78));
        return true;
    }
    if (symbol == QLatin1String("textformat.superscript")) {
        p.drawLine(QPointF(size * 0.12, size * 0.4), QPointF(size * 0.55, size * 0.85));
        p.drawLine(QPointF(size * 0.55, size * 0.4), QPointF(size * 0.12, size * 0.85));
        QPainterPath two;
        two.moveTo(size * 0.66, size * 0.24);
        two.quadTo(size * 0.76, size * 0.08, size * 0.86, size * 0.2);
        two.quadTo(size * 0.9, size * 0.3, size * 0.66, size * 0.45);
        two.lineTo(size * 0.9, size * 0.45);
        p.drawPath(two);
        return true;
    }
    return false;
}

// The formatting bar's symbols.
bool paintFormattingFallback(const QString &symbol, QPainter &p, double size)
{
    if (symbol == QLatin1String("curlybraces")) {
        for (const double side : {1.0, -1.0}) {
            const double x = size / 2 - side * size * 0.22;
            QPainterPath brace;
            brace.moveTo(x + side * size * 0.1, size * 0.14);
            brace.quadTo(x, size * 0.14, x, size * 0.3);
            brace.lineTo(x, size * 0.4);
            brace.quadTo(x, size * 0.5, x - side * size * 0.1, size * 0.5);
            brace.quadTo(x, size * 0.5, x, size * 0.6);
            brace.lineTo(x, size * 0.7);
            brace.quadTo(x, size * 0.86, x + side * size * 0.1, size * 0.86);
            p.drawPath(brace);
        }
        return true;
    }
    if (symbol == QLatin1String("ellipsis.circle")) {
        p.drawEllipse(QRectF(size * 0.08, size * 0.08, size * 0.84, size * 0.84));
        p.setBrush(Qt::black);
        for (const double x : {0.3, 0.5, 0.7})
            p.drawEllipse(QPointF(size * x, size / 2), size * 0.04, size * 0.04);
        return true;
    }
    if (symbol == QLatin1String("checkmark")) {
        p.drawPolyline(QList<QPointF>{{size * 0.18, size * 0.52}, {size * 0.4, size * 0.74}, {size * 0.82, size * 0.28}});
        return true;
    }
    if (symbol == QLatin1String("return")) {
        p.drawPolyline(QList<QPointF>{{size * 0.82, size * 0.2}, {size * 0.82, size * 0.62}, {size * 0.18, size * 0.62}});
        p.drawPolyline(QList<QPointF>{{size * 0.38, size * 0.42}, {size * 0.18, size * 0.62}, {size * 0.38, size * 0.82}});
        return true;
    }
    if (symbol == QLatin1String("highlighter")) {
        QPainterPath pen;
        pen.moveTo(size * 0.62, size * 0.1);
        pen.lineTo(size * 0.88, size * 0.36);
        pen.lineTo(size * 0.5, size * 0.74);
        pen.lineTo(size * 0.3, size * 0.74);
        pen.lineTo(size * 0.24, size * 0.48);
        pen.closeSubpath();
        p.drawPath(pen);
        p.drawLine(QPointF(size * 0.1, size * 0.9), QPointF(size * 0.9, size * 0.9));
        return true;
    }
    if (symbol == QLatin1String("tablecells")) {
        const QRectF frame(size * 0.1, size * 0.18, size * 0.8, size * 0.64);
        p.drawRoundedRect(frame, size / 12, size / 12);
        p.drawLine(QPointF(frame.left(), size * 0.4), QPointF(frame.right(), size * 0.4));
        p.drawLine(QPointF(frame.left(), size * 0.61), QPointF(frame.right(), size * 0.61));
        p.drawLine(QPointF(size / 2, frame.top()), QPointF(size / 2, frame.bottom()));
        return true;
    }
    if (symbol == QLatin1String("link")) {
        // Two links of a chain, crossing at the middle.
        p.save();
        p.translate(size / 2, size / 2);
        p.rotate(-45);
        const double w = size * 0.44, h = size * 0.26;
        p.drawRoundedRect(QRectF(-w + size * 0.04, -h / 2, w, h), h / 2, h / 2);
        p.drawRoundedRect(QRectF(-size * 0.04, -h / 2, w, h), h / 2, h / 2);
        p.restore();
        return true;
    }
    if (symbol == QLatin1String("lightbulb")) {
        QPainterPath bulb;
        bulb.moveTo(size * 0.38, size * 0.7);
        bulb.lineTo(size * 0.38, size * 0.6);
        bulb.arcTo(QRectF(size * 0.2, size * 0.08, size * 0.6, size * 0.6), 235, -290);
        bulb.lineTo(size * 0.62, size * 0.7);
        bulb.closeSubpath();
        p.drawPath(bulb);
        p.drawLine(QPointF(size * 0.4, size * 0.84), QPointF(size * 0.6, size * 0.84));
        return true;
    }
    return false;
}

// Callout kinds Adwaita has no icon for; the filled ones are painted solid.
bool paintCalloutFallback(const QString &symbol, QPainter &p, double size)
{
    const double m = size * 0.2;
    if (symbol == QLatin1String("checkmark.circle")) {
        p.drawEllipse(QRectF(m * 0.5, m * 0.5, size - m, size - m));
        p.drawPolyline(QList<QPointF>{{size * 0.32, size * 0.52}, {size * 0.45, size * 0.65}, {size * 0.7, size * 0.37}});
        return true;
    }
    if (symbol == QLatin1String("info.circle.fill") || symbol == QLatin1String("checkmark.circle.fill")) {
        // A solid disc with the mark cut out of it.
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(m * 0.5, m * 0.5, size - m, size - m));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        if (symbol == QLatin1String("info.circle.fill")) {
            p.drawLine(QPointF(size / 2, size * 0.45), QPointF(size / 2, size * 0.72));
            p.drawPoint(QPointF(size / 2, size * 0.31));
        } else {
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QList<QPointF>{{size * 0.32, size * 0.52}, {size * 0.45, size * 0.65}, {size * 0.7, size * 0.37}});
        }
        return true;
    }
    if (symbol == QLatin1String("exclamationmark.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(size * 0.1, size * 0.12, size * 0.8, size * 0.6), size * 0.15, size * 0.15);
        QPainterPath tail;
        tail.moveTo(size * 0.28, size * 0.7);
        tail.lineTo(size * 0.22, size * 0.9);
        tail.lineTo(size * 0.45, size * 0.7);
        p.drawPath(bubble.united(tail));
        p.drawLine(QPointF(size / 2, size * 0.24), QPointF(size / 2, size * 0.46));
        p.drawPoint(QPointF(size / 2, size * 0.58));
        return true;
    }
    if (symbol == QLatin1String("ant.fill")) {
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(size / 2, size * 0.24), size * 0.1, size * 0.1);
        p.drawEllipse(QPointF(size / 2, size * 0.43), size * 0.12, size * 0.1);
        p.drawEllipse(QPointF(size / 2, size * 0.7), size * 0.16, size * 0.2);
        for (const double y : {0.4, 0.52, 0.64}) {
            p.drawLine(QPointF(size * 0.2, size * (y - 0.06)), QPointF(size * 0.8, size * (y + 0.06)));
            p.drawLine(QPointF(size * 0.8, size * (y - 0.06)), QPointF(size * 0.2, size * (y + 0.06)));
        }
        return true;
    }
    return false;
}

// The Insert menu's symbols.
bool paintInsertFallback(const QString &symbol, QPainter &p, double size)
{
    if (symbol == QLatin1String("function")) {
        // An italic f with a crossbar.
        QPainterPath f;
        f.moveTo(size * 0.74, size * 0.16);
        f.quadTo(size * 0.58, size * 0.06, size * 0.52, size * 0.26);
        f.lineTo(size * 0.4, size * 0.76);
        f.quadTo(size * 0.34, size * 0.94, size * 0.2, size * 0.86);
        p.drawPath(f);
        p.drawLine(QPointF(size * 0.32, size * 0.4), QPointF(size * 0.7, size * 0.4));
        return true;
    }
    if (symbol == QLatin1String("flowchart")) {
        p.drawRoundedRect(QRectF(size * 0.34, size * 0.08, size * 0.32, size * 0.22), size / 20, size / 20);
        p.drawRoundedRect(QRectF(size * 0.06, size * 0.66, size * 0.32, size * 0.22), size / 20, size / 20);
        p.drawRoundedRect(QRectF(size * 0.62, size * 0.66, size * 0.32, size * 0.22), size / 20, size / 20);
        p.drawLine(QPointF(size / 2, size * 0.3), QPointF(size / 2, size * 0.48));
        p.drawPolyline(QList<QPointF>{{size * 0.22, size * 0.66}, {size * 0.22, size * 0.48}, {size * 0.78, size * 0.48},
                                      {size * 0.78, size * 0.66}});
        return true;
    }
    if (symbol == QLatin1String("calendar")) {
        const QRectF page(size * 0.12, size * 0.18, size * 0.76, size * 0.7);
        p.drawRoundedRect(page, size / 12, size / 12);
        p.drawLine(QPointF(page.left(), size * 0.38), QPointF(page.right(), size * 0.38));
        p.drawLine(QPointF(size * 0.32, size * 0.08), QPointF(size * 0.32, size * 0.26));
        p.drawLine(QPointF(size * 0.68, size * 0.08), QPointF(size * 0.68, size * 0.26));
        for (const double y : {0.55, 0.72})
            for (const double x : {0.32, 0.5, 0.68})
                p.drawPoint(QPointF(size * x, size * y));
        return true;
    }
    if (symbol == QLatin1String("text.book.closed")) {
        const QRectF cover(size * 0.2, size * 0.1, size * 0.62, size * 0.8);
        p.drawRoundedRect(cover, size / 14, size / 14);
        p.drawLine(QPointF(size * 0.32, cover.top()), QPointF(size * 0.32, cover.bottom()));
        p.drawLine(QPointF(size * 0.44, size * 0.32), QPointF(size * 0.7, size * 0.32));
        p.drawLine(QPointF(size * 0.44, size * 0.46), QPointF(size * 0.7, size * 0.46));
        return true;
    }
    return false;
}

// The kit's toolbar glyphs and colour controls that Adwaita has no icon for.
bool paintKitFallback(const QString &symbol, QPainter &p, double size)
{
    const double m = size * 0.2;
    if (symbol == QLatin1String("circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(size * 0.06, size * 0.06, size * 0.88, size * 0.88));
        return true;
    }
    if (symbol == QLatin1String("xmark.circle")) {
        p.drawEllipse(QRectF(m * 0.5, m * 0.5, size - m, size - m));
        p.drawLine(QPointF(size * 0.36, size * 0.36), QPointF(size * 0.64, size * 0.64));
        p.drawLine(QPointF(size * 0.64, size * 0.36), QPointF(size * 0.36, size * 0.64));
        return true;
    }
    if (symbol == QLatin1String("character")) {
        p.drawPolyline(QList<QPointF>{{size * 0.2, size * 0.86}, {size * 0.5, size * 0.14}, {size * 0.8, size * 0.86}});
        p.drawLine(QPointF(size * 0.32, size * 0.6), QPointF(size * 0.68, size * 0.6));
        return true;
    }
    if (symbol == QLatin1String("drop.fill")) {
        QPainterPath drop;
        drop.moveTo(size / 2, size * 0.08);
        drop.cubicTo(size * 0.5, size * 0.08, size * 0.18, size * 0.48, size * 0.18, size * 0.62);
        drop.arcTo(QRectF(size * 0.18, size * 0.3, size * 0.64, size * 0.64), 180, 180);
        drop.cubicTo(size * 0.82, size * 0.48, size * 0.5, size * 0.08, size * 0.5, size * 0.08);
        p.setBrush(Qt::black);
        p.drawPath(drop);
        return true;
    }
    if (symbol == QLatin1String("arrow.up.arrow.down")) {
        const double up = size * 0.32, down = size * 0.68;
        p.drawLine(QPointF(up, size * 0.14), QPointF(up, size * 0.86));
        p.drawPolyline(QList<QPointF>{{up - size * 0.16, size * 0.3}, {up, size * 0.14}, {up + size * 0.16, size * 0.3}});
        p.drawLine(QPointF(down, size * 0.14), QPointF(down, size * 0.86));
        p.drawPolyline(
            QList<QPointF>{{down - size * 0.16, size * 0.7}, {down, size * 0.86}, {down + size * 0.16, size * 0.7}});
        return true;
    }
    if (symbol == QLatin1String("paintbrush")) {
        // A handle from the top right down to a ferrule, and the bristles' drop below it.
        p.drawLine(QPointF(size * 0.86, size * 0.14), QPointF(size * 0.5, size * 0.5));
        QPainterPath bristles;
        bristles.moveTo(size * 0.46, size * 0.44);
        bristles.lineTo(size * 0.56, size * 0.54);
        bristles.cubicTo(size * 0.58, size * 0.74, size * 0.36, size * 0.9, size * 0.12, size * 0.88);
        bristles.cubicTo(size * 0.2, size * 0.8, size * 0.2, size * 0.52, size * 0.46, size * 0.44);
        p.setBrush(Qt::black);
        p.drawPath(bristles);
        p.setBrush(Qt::NoBrush);
        return true;
    }
    if (symbol == QLatin1String("line.3.horizontal.decrease")) {
        p.drawLine(QPointF(size * 0.12, size * 0.3), QPointF(size * 0.88, size * 0.3));
        p.drawLine(QPointF(size * 0.26, size * 0.5), QPointF(size * 0.74, size * 0.5));
        p.drawLine(QPointF(size * 0.4, size * 0.7), QPointF(size * 0.6, size * 0.7));
        return true;
    }
    return false;
}

// Hand-drawn stand-ins for the few symbols a bare system may lack.
bool paintFallback(const QString &symbol, QPainter &p, double size)
{
    QPen pen(Qt::black, std::max(1.0, size / 10));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    return paintBasicFallback(symbol, p, size)
        || paintFocusFallback(symbol, p, size)
        || paintZoomFallback(symbol, p, size)
        || paintFindFallback(symbol, p, size)
        || paintSlashFallback(symbol, p, size)
        || paintFormattingFallback(symbol, p, size)
        || paintCalloutFallback(symbol, p, size)
        || paintInsertFallback(symbol, p, size)
        || paintKitFallback(symbol, p, size);
}

} // namespace

static QPixmap draw(const QString &symbol, double points, const QColor &colour, double devicePixelRatio);

QString themeName(const QString &symbol)
{
    return table().value(symbol);
}

QPixmap pixmap(const QString &symbol, double points, const QColor &colour, double devicePixelRatio)
{
    // Pages draw the same few symbols over and over (task boxes, callouts); an icon file is
    // read and drawn once per symbol, size and colour.
    static QHash<QString, QPixmap> drawn;
    const QString key = symbol + u'|' + QString::number(points) + u'|' + colour.name(QColor::HexArgb) + u'|'
        + QString::number(devicePixelRatio);
    if (auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    if (drawn.size() > 512)
        drawn.clear();
    QPixmap image = draw(symbol, points, colour, devicePixelRatio);
    drawn.insert(key, image);
    return image;
}

static QPixmap draw(const QString &symbol, double points, const QColor &colour, double devicePixelRatio)
{
    const int pixels = std::max(1, int(std::lround(points * devicePixelRatio)));
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    bool drawn = false;
    const QString file = themeFile(themeName(symbol));
    if (!themeName(symbol).isEmpty() && !file.isEmpty()) {
        const QIcon icon(file);
        const QPixmap source = icon.pixmap(QSize(pixels, pixels));
        if (!source.isNull()) {
            QPainter p(&image);
            p.drawPixmap(QRect(0, 0, pixels, pixels), source);
            drawn = true;
        }
    }
    if (!drawn) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawn = paintFallback(symbol, p, pixels);
    }
    if (drawn) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

bool isAvailable(const QString &symbol)
{
    if (!themeName(symbol).isEmpty() && !themeFile(themeName(symbol)).isEmpty())
        return true;
    QPixmap probe(8, 8);
    probe.fill(Qt::transparent);
    QPainter p(&probe);
    return paintFallback(symbol, p, 8);
}

}
