#pragma once
#include <QString>

// The custom attribute keys of the editor's text: the only channel between the styling passes, the
// layout and the caret rules. Raw values are the key names exactly.
namespace TextAttributeKey {
inline const QString varneHiddenMarker = QStringLiteral("varneHiddenMarker");                     // presence
inline const QString varneBlockBackground = QStringLiteral("varneBlockBackground");               // QColor
inline const QString varneCalloutKind = QStringLiteral("varneCalloutKind");                       // QString
inline const QString varneTaskChecked = QStringLiteral("varneTaskChecked");                       // bool
inline const QString varneDefinitionDescription = QStringLiteral("varneDefinitionDescription");   // bool true
inline const QString varneQuoteBlock = QStringLiteral("varneQuoteBlock");                         // bool true
inline const QString varneListItem = QStringLiteral("varneListItem");                             // bool true
inline const QString varneFootnoteBody = QStringLiteral("varneFootnoteBody");                     // bool true
inline const QString varneEmptyBlockPlaceholder = QStringLiteral("varneEmptyBlockPlaceholder");   // QString
inline const QString varneThematicRule = QStringLiteral("varneThematicRule");                     // QColor
inline const QString varneQuoteBar = QStringLiteral("varneQuoteBar");                             // QColor
inline const QString varneQuoteBarIndent = QStringLiteral("varneQuoteBarIndent");                 // double
inline const QString varneListGlyph = QStringLiteral("varneListGlyph");                           // QString
inline const QString varneCalloutGlyph = QStringLiteral("varneCalloutGlyph");                     // QString
inline const QString varneSceneBreakGlyph = QStringLiteral("varneSceneBreakGlyph");               // QColor
inline const QString varneFootnoteReferenceGlyph = QStringLiteral("varneFootnoteReferenceGlyph"); // QString
inline const QString varneFootnoteLabel = QStringLiteral("varneFootnoteLabel");                   // QString
inline const QString varneFootnoteNoteLabel = QStringLiteral("varneFootnoteNoteLabel");           // QString
inline const QString varneFootnoteRule = QStringLiteral("varneFootnoteRule");                     // QColor
inline const QString varneNotesSummary = QStringLiteral("varneNotesSummary");                     // QString
inline const QString varneEmptyBlockAnchor = QStringLiteral("varneEmptyBlockAnchor");             // presence
inline const QString varneBlockImage = QStringLiteral("varneBlockImage");                         // QImage
inline const QString varneBlockImageSource = QStringLiteral("varneBlockImageSource");             // BlockImageSource
inline const QString varneInlineBackground = QStringLiteral("varneInlineBackground");             // QColor
inline const QString varneTableRow = QStringLiteral("varneTableRow");                             // TableRowGeometry
inline const QString varneTableCellPad = QStringLiteral("varneTableCellPad");                     // double
inline const QString varneTableHeaderRule = QStringLiteral("varneTableHeaderRule");               // QColor
inline const QString varneFoldedBody = QStringLiteral("varneFoldedBody");                         // presence
// Beside an underline: drawn as a zig-zag. Written by the highlighter, which names it
// MarkdownHighlighter::wavyUnderlineKey; read by the layout.
inline const QString wavyUnderline = QStringLiteral("varne.wavyUnderline"); // presence
}
