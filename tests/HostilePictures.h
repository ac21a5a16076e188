#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

// A folder of SVG pictures that name what no picture road may follow: themselves, each other, a
// FIFO and a device, directly and three pictures deep, and through a data: address. Each also
// draws a dark square of its own, so what is left of it is a picture. `good.svg` names a PNG
// beside it that must still show. A road that follows one crashes (self-reference) or never
// returns (the FIFO): the test's time limit is the harness's.
struct HostilePictures {
    QTemporaryDir dir;

    HostilePictures()
    {
        ::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600);
        write(QStringLiteral("self.svg"), image(QStringLiteral("self.svg")));
        write(QStringLiteral("cycle-a.svg"), image(QStringLiteral("cycle-b.svg")));
        write(QStringLiteral("cycle-b.svg"), image(QStringLiteral("cycle-a.svg")));
        write(QStringLiteral("fifo.svg"), image(QStringLiteral("pipe")));
        write(QStringLiteral("device.svg"), image(QStringLiteral("/dev/zero")));
        write(QStringLiteral("fifo-deep.svg"), image(QStringLiteral("fifo-deep-2.svg")));
        write(QStringLiteral("fifo-deep-2.svg"), image(QStringLiteral("fifo-deep-3.svg")));
        write(QStringLiteral("fifo-deep-3.svg"), image(QStringLiteral("pipe")));
        write(QStringLiteral("device-deep.svg"), image(QStringLiteral("device-deep-2.svg")));
        write(QStringLiteral("device-deep-2.svg"), image(QStringLiteral("device-deep-3.svg")));
        write(QStringLiteral("device-deep-3.svg"), image(QStringLiteral("/dev/zero")));
        const QByteArray inner = svg(QStringLiteral("<image width=\"20\" height=\"20\" xlink:href=\"%1\"/>")
                                         .arg(path(QStringLiteral("pipe"))));
        write(QStringLiteral("fifo-data.svg"),
              image(u"data:image/svg+xml;base64,"_qs + QString::fromLatin1(inner.toBase64())));
        write(QStringLiteral("use-outside.svg"), svg(QStringLiteral("<use xlink:href=\"pipe#x\"/>")));
        QImage dot(4, 4, QImage::Format_RGB32);
        dot.fill(Qt::red);
        dot.save(path(QStringLiteral("dot.png")));
        write(QStringLiteral("good.svg"), svg(QStringLiteral("<image x=\"60\" y=\"0\" width=\"40\" height=\"40\" "
                                                             "xlink:href=\"dot.png\"/>")));
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Every picture no road may follow.
    static QStringList hostile()
    {
        return QStringLiteral("self.svg cycle-a.svg fifo.svg device.svg fifo-deep.svg device-deep.svg "
                              "fifo-data.svg use-outside.svg")
            .split(u' ');
    }

    static QByteArray svg(const QString &inside)
    {
        return (u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                "width=\"100\" height=\"50\"><rect width=\"50\" height=\"50\" fill=\"#202020\"/>"_qs
                + inside + u"</svg>"_qs)
            .toUtf8();
    }

    static QByteArray image(const QString &address)
    {
        return svg(QStringLiteral("<image x=\"50\" width=\"50\" height=\"50\" xlink:href=\"%1\"/>").arg(address));
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};
