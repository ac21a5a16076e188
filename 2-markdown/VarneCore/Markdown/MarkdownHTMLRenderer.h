#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Renders a document tree to an HTML fragment (body markup only). A small
// value each caller configures; no state between calls.
//
// Addresses written into href and src are limited to http, https, mailto,
// relative addresses, "#…" and, for pictures only, data:image/…; a link to
// anything else is written as its text, a picture as its alternative text. The output goes into exported
// pages, the preview and the clipboard, all fed by untrusted files.
struct MarkdownHTMLRenderer {
    struct ImageOutput {
        enum class Kind : quint8 { source, altTextOnly };
        Kind kind = Kind::altTextOnly;
        QString source;
        std::optional<double> width;
        std::optional<double> height;

        static ImageOutput makeSource(QString source, std::optional<double> width = {},
                                      std::optional<double> height = {})
        {
            return {Kind::source, std::move(source), width, height};
        }
        static ImageOutput altTextOnly() { return {}; }
    };

    using WikilinkHref = std::function<std::optional<QString>(const QString &target, const std::optional<QString> &heading)>;
    using ImagePolicy = std::function<ImageOutput(const QString &url, const QString &alt)>;
    using CalloutTint = std::function<std::optional<QString>(const QString &kind)>;

    // What one renderer writes; every option off by default.
    struct Options {
        // Raw HTML goes through RawHTMLFilter; off, it is written as it stands.
        bool filtersRawHTML = false;
        // Fenced code of a known language coloured token by token.
        bool highlightsCode = false;
        // Strong emphasis inside strong emphasis written once.
        bool collapsesNestedStrong = false;
        int headingLevelOffset = 0;
        WikilinkHref wikilinkHref = {};
        ImagePolicy imagePolicy = {};
        // A callout's tint for its kind, and the tint of a dark page besides.
        CalloutTint calloutTint = {};
        CalloutTint calloutTintDark = {};
    };

    MarkdownHTMLRenderer() = default;
    explicit MarkdownHTMLRenderer(Options options) : m_options(std::move(options)) {}

    // Renders the children of `node` (the node itself writes nothing).
    QString render(const MarkdownNode &node) const;

    // The plain GitHub-flavoured parse of `markdown`, rendered with every flag off and no hooks.
    static QString html(const QString &markdown);

    static const QSet<QString> &imageExtensions();

    static QString escapeHTML(QStringView text);
    static QString escapeHref(QStringView text);
    static QString highlighted(QStringView code, QStringView language);
    static bool looksLikeImage(QStringView target);

    // Footnotes: a reference is a raised number linking to "#fn-N", its note an item of the
    // numbered notes at the end with a link back to "#fnref-N". The parse places the notes at the
    // end in the order of their first reference, so the N-th note is number N.
    static qsizetype footnoteCount(const MarkdownNode &root);
    // A reference's number: the parse writes it as the reference's text. 0 when it names none of
    // `notes` notes.
    static int referenceNumber(const MarkdownNode &reference, qsizetype notes);

    // Whether an address may be written into a picture's src (see above).
    static bool isAllowedAddress(QStringView address);

    // The Content-Security-Policy of a standalone page: no script, no fetch, inline styles,
    // pictures from data: addresses and from the given http(s) origins ("https://host:port").
    static QString securityPolicy(const QStringList &pictureOrigins = {});
    // The origin of an http or https address, when it is one a policy can name.
    static std::optional<QString> pictureOrigin(QStringView address);

private:
    void renderNode(const MarkdownNode &node, QString &out, bool tight, bool insideStrong) const;
    void renderChildren(const MarkdownNode &node, QString &out, bool tight, bool insideStrong) const;
    // The node's children between two lines, each starting a line of its own.
    void renderBlock(const MarkdownNode &node, QString &out, QStringView open, QStringView close, bool tight) const;
    // The node's children between two tags, in the flow.
    void renderInline(const MarkdownNode &node, QString &out, QStringView open, QStringView close, bool tight) const;
    void renderParagraph(const MarkdownNode &node, QString &out, bool tight) const;
    void renderHeading(const MarkdownNode &node, QString &out) const;
    void renderList(const MarkdownNode &node, QString &out) const;
    void renderItem(const MarkdownNode &node, QString &out, bool tight) const;
    void renderCodeBlock(const MarkdownNode &node, QString &out) const;
    void renderQuery(const MarkdownNode &node, QString &out) const;
    void renderFootnoteReference(const MarkdownNode &node, QString &out, bool tight) const;
    void renderStrong(const MarkdownNode &node, QString &out, bool tight, bool insideStrong) const;
    void renderHighlight(const MarkdownNode &node, QString &out, bool tight) const;
    void renderLink(const MarkdownNode &node, QString &out, bool tight) const;
    void renderPicture(const MarkdownNode &node, QString &out) const;
    void renderTable(const MarkdownNode &table, QString &out) const;
    void renderRow(const MarkdownNode &row, const QList<MarkdownNode::TableAlignment> &alignments,
                   QStringView tag, QString &out) const;
    void renderCallout(const MarkdownNode &node, QString &out) const;
    void renderWikilink(const MarkdownNode &node, QString &out) const;
    void renderImage(const QString &url, const QString &alt, QString &out) const;
    void appendRaw(QString &out, QStringView html) const;
    void renderNotes(const QList<MarkdownNode> &definitions, QString &out) const;

    Options m_options;
    // Set for the length of one render: the footnotes' numbers and the references written so far.
    mutable qsizetype m_notes = 0;
    mutable QHash<int, int> m_referencesWritten;
};
