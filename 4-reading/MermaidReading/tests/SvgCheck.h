#pragma once

#include <QString>

// True when xmllint reads the SVG text as well-formed XML; `error` gets its complaint.
bool isWellFormedXml(const QString &svg, QString *error = nullptr);

// Switches the C library to a German locale (decimal comma) for the scope, when the system has
// one or can make one; active() tells whether it did.
class GermanNumbers
{
public:
    GermanNumbers();
    ~GermanNumbers();
    bool active() const { return m_active; }

private:
    QString m_previous;
    bool m_active = false;
};
