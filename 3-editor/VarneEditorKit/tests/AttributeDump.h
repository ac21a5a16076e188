#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <utility>

// Golden dumps of styled text: one line per run of equal attributes, as
//   [start,end) "text" key=value; key=value
// with keys in name order. Runs that carry no (shown) key are left out.
namespace AttributeDump {

struct Options {
    QStringList onlyKeys;    // when not empty, only these keys are shown
    QStringList ignoredKeys; // never shown
    bool showText = true;    // the run's characters, line endings as ⏎
    bool showEmptyRuns = false;
    // Colours printed by name instead of rgba(…) when they match exactly.
    QList<std::pair<QColor, QString>> colourNames;
};

QString dump(const AttributeStore &store, const QString &text, const Options &options = {});

// One value as the dump prints it: true, 20.8, "text", rgba(0,0,0,0.5), DejaVu Sans 15pt bold,
// {before 34, after 6, lineSpacing 3}, TableRow{…}, or the type's name for anything else.
QString value(const QVariant &value, const Options &options = {});

// The characters that carry no varneHiddenMarker.
QString visibleText(const AttributeStore &store, const QString &text);

// A golden dump written as a raw string R"~(…)~" whose text starts on the next line.
inline std::string golden(const char *text)
{
    std::string s(text);
    return s.starts_with('\n') ? s.substr(1) : s;
}

} // namespace AttributeDump
