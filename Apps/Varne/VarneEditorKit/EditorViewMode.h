/*
 * A small value type for a document window's mode, with its stored string and what each mode
 * permits. fromRaw compares against rawValue for the modes in allCases, so a new mode must be
 * added to both to be read back.
 */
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
        // Reached only if `value` holds something outside the enum.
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
    // Of the three, only write both renders Markdown and can be edited.
    bool rendersMarkdown() const { return value == write || value == read; }
    bool isEditable() const { return value == write || value == source; }

    friend bool operator==(EditorViewMode a, EditorViewMode b) { return a.value == b.value; }
};
