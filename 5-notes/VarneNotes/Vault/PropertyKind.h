#pragma once

#include <QString>
#include <QStringList>

// What the text of one flat property value is: a checkbox, a date, a date with time, a number,
// a list, a wiki link or plain text.
struct PropertyKind {
    enum Case : quint8 { checkbox, date, dateTime, number, list, link, text };

    Case kind = text;
    bool checked = false; // checkbox
    QString value;        // date, dateTime, number, link (the inner text), text
    QStringList items;    // list

    static PropertyKind infer(QStringView value);
    QString symbol() const;

    bool operator==(const PropertyKind &) const = default;
};
