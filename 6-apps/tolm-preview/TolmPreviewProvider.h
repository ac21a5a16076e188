#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// What the file previewer is handed for one file: an HTML page with its size hint and title.
struct TolmPreviewReply {
    QString contentType = QStringLiteral("text/html");
    QSizeF contentSize{820, 900};
    QString title;
    QByteArray data; // the page in UTF-8
    // Why the file could not be read (its page is then empty); empty when it was read.
    QString error;
};

// Renders one Markdown file into a self-contained HTML page with each diagram drawn twice, for
// the light and the dark appearance. Reads no settings and keeps no state between previews.
class TolmPreviewProvider
{
public:
    // Files are read up to this many bytes; a longer file previews its beginning with a note.
    static constexpr qint64 maxFileBytes = 20LL * 1024 * 1024;

    static TolmPreviewReply providePreview(const QString &path);

    // The whole page for a Markdown text and its file name (extension included).
    static QString html(const QString &markdown, const QString &name);
    // The page around a rendered body.
    static QString page(const QString &body, const QString &title);
    // The page's stylesheet: light, and dark when the system is.
    static QString stylesheet();

    // The text of a file's bytes: a Unicode encoding recognised by its mark or shape, else ISO
    // Latin 1. With `cut`, the bytes are a file's beginning, and a character split at the end is
    // dropped.
    static QString decodedText(const QByteArray &bytes, bool cut = false);

private:
    static QString renderedBody(const QString &markdown);
};
