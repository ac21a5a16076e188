#pragma once

#include "VarneEditorKit/WritingView/MarkdownWritingView.h"

#include <QDir>

// How varne-write hosts its rich writing view: the page's look, the pictures it draws for tables,
// equations, diagrams and pictures (those of the file's folder), the notes product's list keys,
// the object view and the prose paragraph rule on.
namespace VarneWrite {

MarkdownWritingStyle style();
void host(MarkdownWritingView *view, const QDir &folder);

} // namespace VarneWrite
