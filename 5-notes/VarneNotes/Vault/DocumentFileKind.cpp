/*
 * Sorts office documents into three kinds by extension and gives each kind its raw name, symbol
 * and label, with the raw name also serving for lookup and hashing.
 */
#include "VarneNotes/Vault/DocumentFileKind.h"

#include "Platform/TextCompare.h"

#include <QHashFunctions>

std::optional<DocumentFileKind> DocumentFileKind::fromPathExtension(QStringView extension)
{
    const QString lower = TextCompare::lowercased(extension);
    if (lower == u"pdf")
        return pdf;
    if (lower == u"docx" || lower == u"doc")
        return word;
    if (lower == u"pptx" || lower == u"ppt")
        return powerpoint;
    return std::nullopt;
}

std::optional<DocumentFileKind> DocumentFileKind::fromRaw(QStringView raw)
{
    // Compares exactly, letter case included: "word" is found, "Word" and "docx" are not.
    for (DocumentFileKind kind : allCases()) {
        if (kind.rawValue() == raw)
            return kind;
    }
    return std::nullopt;
}

const QSet<QString> &DocumentFileKind::pathExtensions()
{
    // Has to list the same extensions as fromPathExtension tests for; a new one belongs in both.
    static const QSet<QString> set{u"pdf"_qs, u"docx"_qs, u"doc"_qs, u"pptx"_qs, u"ppt"_qs};
    return set;
}

QString DocumentFileKind::rawValue() const
{
    switch (m_case) {
    case pdf: return u"pdf"_qs;
    case word: return u"word"_qs;
    case powerpoint: return u"powerpoint"_qs;
    }
    // Reached only by a value outside the three cases.
    return {};
}

QString DocumentFileKind::symbol() const
{
    switch (m_case) {
    case pdf: return u"doc.richtext"_qs;
    case word: return u"doc.text"_qs;
    case powerpoint: return u"rectangle.on.rectangle"_qs;
    }
    return {};
}

QString DocumentFileKind::label() const
{
    switch (m_case) {
    case pdf: return u"PDF"_qs;
    case word: return u"Word document"_qs;
    case powerpoint: return u"PowerPoint presentation"_qs;
    }
    return {};
}

size_t qHash(DocumentFileKind kind, size_t seed)
{
    // Equal kinds have equal raw names, so the hash agrees with comparison.
    return qHash(kind.rawValue(), seed);
}

QString DocumentNotWritable::description() const
{
    return fileName + u" is shown in Varne but not edited here."_qs;
}
