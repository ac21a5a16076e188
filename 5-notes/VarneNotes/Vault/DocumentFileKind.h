#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// The office documents a vault lists read-only beside its notes.
class DocumentFileKind
{
public:
    enum Case : quint8 { pdf, word, powerpoint };

    constexpr DocumentFileKind(Case c) : m_case(c) {}
    constexpr operator Case() const { return m_case; }

    // By extension, letter case ignored: "pdf"; "docx", "doc"; "pptx", "ppt".
    static std::optional<DocumentFileKind> fromPathExtension(QStringView extension);
    static std::optional<DocumentFileKind> fromRaw(QStringView raw);
    static QList<DocumentFileKind> allCases() { return {pdf, word, powerpoint}; }
    // The five lower-case extensions. Built once, then only read.
    static const QSet<QString> &pathExtensions();

    QString rawValue() const;
    QString symbol() const;
    QString label() const;

private:
    Case m_case;
};

size_t qHash(DocumentFileKind kind, size_t seed = 0);

// Raised instead of writing when a document file would be saved as a note.
struct DocumentNotWritable {
    QString fileName;

    QString description() const;
    bool operator==(const DocumentNotWritable &) const = default;
};
