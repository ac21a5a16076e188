#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// Raw HTML from a document on its way into a page: what could run, navigate somewhere unsafe or
// fetch from elsewhere taken out, each kept tag written again from its parsed parts, never by
// copying source text around what was dropped.
namespace RawHTMLFilter {

// A tag the filter writes: its name, whether it ends an element or closes itself, and each
// attribute it keeps with the value as written between double quotes.
struct Tag {
    QString name;
    bool end = false;
    bool selfClosing = false;
    QList<std::pair<QString, QString>> attributes;
};

// The fragment filtered; each kept tag is listed in `written` when given. The output is a fixed point.
QString filtered(QStringView html, QList<Tag> *written = nullptr);

// Elements whose content a browser reads as raw text: their "<" is written as text.
const QStringList &rawTextTags();

} // namespace RawHTMLFilter
