#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The three modes of a document window, stored by raw value under "tolm.mode".
struct EditorViewMode
{
    enum Value { write, read, source };
    Value value = write;

    constexpr EditorViewMode(Value v = write) : value(v) {}

    static QList<EditorViewMode> allCases() { return {write, read, source}; }
    QString rawValue() const
    {
        switch (value) {
        case write: return QStringLiteral("write");
        case read: return QStringLiteral("read");
        case source: return QStringLiteral("source");
        }
        return {};
    }
    // Exact, case-sensitive; none for any other string.
    static std::optional<EditorViewMode> fromRaw(QStringView raw)
    {
        for (EditorViewMode mode : allCases())
            if (raw == mode.rawValue())
                return mode;
        return std::nullopt;
    }
    // The title shown for the mode.
    QString label() const
    {
        switch (value) {
        case write: return QStringLiteral("Write");
        case read: return QStringLiteral("Read");
        case source: return QStringLiteral("Source");
        }
        return {};
    }
    // The mode's place counted from 1, the digit of its menu key.
    QChar menuKey() const { return QChar(u'1' + int(value)); }
    bool rendersMarkdown() const { return value == write || value == read; }
    bool isEditable() const { return value == write || value == source; }
    bool isMonospaced() const { return value == source; }
    bool showsLineNumbers() const { return isMonospaced(); }

    friend bool operator==(EditorViewMode a, EditorViewMode b) { return a.value == b.value; }
};
