#pragma once

#include <QString>
#include <QtGlobal>

// A count of the passes over a whole document text that the editing paths are meant to avoid on
// a keystroke (a fence scan from the text's start, a count of every character). Each such pass
// notes itself, so a test can type into a long text and check that none ran.
namespace WholeTextPasses {

void note();
quint64 count();

// Whether two texts are equal. Two copies of the same length are read until they differ, which
// for an edit far into a long text is most of it: such a comparison notes itself.
bool sameText(const QString &a, const QString &b);

} // namespace WholeTextPasses
