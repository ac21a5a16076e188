#pragma once

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The colours of callouts: known kinds, aliases, light and dark tints, and the
// stylesheet rules that go with the renderer's callout markup.
namespace CalloutPalette {

struct Tints {
    int light = 0; // 0xRRGGBB
    int dark = 0;
    bool operator==(const Tints &) const = default;
};

const QStringList &kinds(); // the fifteen known kinds, in order

// Lower-cased (not trimmed); an alias folds to its kind; none for an unknown word.
std::optional<QString> kind(QStringView name);

// The tints of a canonical kind (exact match); grey for anything else.
Tints rgb(QStringView kind);

// "#%06X", independent of the locale.
QString hex(int rgb);

// hex of the light or dark tint of kind(word); none for a word that is no kind or alias.
std::optional<QString> hexForWord(QStringView word, bool dark = false);

// Sets the renderer options' two tint hooks. Without darkPage (a page that follows the
// system appearance) both light and dark tints are written; with it, one tint and no dark hook.
void tint(MarkdownHTMLRenderer::Options &options, std::optional<bool> darkPage);

const QString &stylesheet();
const QString &darkRules();

} // namespace CalloutPalette
