#pragma once

#include <QString>

#include <optional>

// The kind of file a board's file card points to, by its extension, with what the card shows:
// a symbol, a label, where the file lies (or that it is missing) and a short absolute path.
class CanvasFileKind
{
public:
    enum Case : quint8 { markdown, richText, spreadsheet, presentation, pdf, image, video, audio, archive, code, plain, other };

    constexpr CanvasFileKind(Case c) : m_case(c) {}
    constexpr operator Case() const { return m_case; }

    static CanvasFileKind of(const QString &path);
    QString symbol() const;
    QString label() const;

    // Absolute ("/…" or "~…"), or not a Markdown note.
    static bool isFilePath(const QString &path);
    static QString cardBody(const QString &path, bool found, bool compact);
    static QString displayPath(const QString &path, const std::optional<QString> &home);

    // The file a card names, when a desktop may open it: paths come from board files that may
    // come from elsewhere, so only a regular, non-executable file that is not a launcher, found
    // under the vault for a relative path. None otherwise.
    static std::optional<QString> openableFile(const QString &path, const QString &vaultRoot,
                                               const QString &home);

private:
    Case m_case;
};
