#pragma once
#include <QStringList>

#include <functional>

class QFileDialog;

// The files the application offers to open: Markdown and plain text by extension.
namespace TolmOpenableTypes {

inline const QStringList extensions = {QStringLiteral("md"),     QStringLiteral("markdown"), QStringLiteral("mdown"),
                                       QStringLiteral("mkd"),    QStringLiteral("mdtext"),   QStringLiteral("txt"),
                                       QStringLiteral("text")};

// MIME type names, without duplicates: plain text, then Markdown when the MIME database knows it,
// then the type of each extension in order where the database has one not yet listed. Built
// afresh at every call.
QStringList forOpenPanel();

// The open dialog's name filter: every openable extension.
QStringList nameFilters();

// Shows the application's own open panel: several existing files of the openable types, each
// chosen one handed to `open` in turn; deleted when closed. It starts in `folder` when given,
// else in the folder last chosen from (the current folder before the first).
QFileDialog *showOpenPanel(const std::function<void(const QString &path)> &open, const QString &folder = {});

}
