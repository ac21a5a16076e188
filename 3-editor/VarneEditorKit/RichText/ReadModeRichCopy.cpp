/*
 * Finds the Markdown behind text copied from a reading view and puts a rich copy of it on the
 * clipboard. Windows register a pair of accessors; the first registration also starts listening
 * for Copy notifications, each of which queues upgradeAfterCopy. That picks the active window's
 * provider, reads the clipboard and the provider's source, and hands both to markdown, which
 * searches the source with its hidden markers removed and maps the match back. When a step finds
 * nothing, the clipboard stays as the plain copy left it.
 */
#include "VarneEditorKit/RichText/ReadModeRichCopy.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Themes/PlatformFonts.h"

#include "Platform/MenuNotifications.h"
#include "Platform/NotificationCenter.h"
#include "Platform/TextTrim.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

// The platform's label colour; only which characters end up hidden matters here.
const QColor copyLabelColour(0, 0, 0, 217);

// Null and other widget types answer false: qobject_cast gives null for both, and the upgrade goes
// ahead.
bool isEditableText(const QWidget *widget)
{
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return !edit->isReadOnly();
    return false;
}

// The source styled as the editor styles it, for the hidden markers only.
AttributeStore styled(const QString &source)
{
    AttributeStore storage(source.size());
    const QFont body = PlatformFonts::systemFont(13);
    MarkdownHighlighter::Options options;
    options.renderMarkdown = true;
    options.accent = copyLabelColour;
    options.tiers = MarkdownHighlighter::Tiers::system();
    options.heading = MarkdownHighlighter::HeadingStyle::standard();
    options.bodyFont = body;
    options.link = [](const QString &destination) -> std::optional<QUrl> {
        const QUrl url(destination);
        if (!url.isValid())
            return std::nullopt;
        return url;
    };
    MarkdownHighlighter::apply(VarneMarkdown::parse(source), storage, source, options);
    BlockTypography::apply(storage, source, {0, source.size()}, body, copyLabelColour, copyLabelColour, copyLabelColour,
                           copyLabelColour, false, BlockTypography::Profile::markdownEditor);
    return storage;
}

} // namespace

ReadModeRichCopy &ReadModeRichCopy::shared()
{
    // Created on first use and never deleted, so observers and queued calls that hold it stay
    // valid until the process ends.
    static ReadModeRichCopy *instance = new ReadModeRichCopy;
    return *instance;
}

void ReadModeRichCopy::copyDidRun()
{
    // The copy that ran may still be filling the clipboard; the upgrade comes after it.
    QTimer::singleShot(0, this, [this] { upgradeAfterCopy(); });
}


qsizetype ReadModeRichCopy::registerWindow(std::function<QWidget *()> window, std::function<QString()> source)
{
    // A Copy from any menu, the page's own context menu among them, is upgraded after it ran.
    if (!m_observesMenus) {
        // Observing once matters: a second observer would queue a second upgrade for the same
        // copy.
        m_observesMenus = true;
        NotificationCenter::defaultCenter().observe(MenuNotifications::didSendCopy, this,
                                                    [this](const Notification &) { copyDidRun(); });
    }
    m_providers.append({std::move(window), std::move(source)});
    // The index holds only until unregisterWindow removes an earlier entry.
    return m_providers.size() - 1;
}

void ReadModeRichCopy::unregisterWindow(const QWidget *window)
{
    m_providers.removeIf([window](const Provider &provider) {
        const QWidget *current = provider.window();
        return !current || current == window;
    });
}

void ReadModeRichCopy::upgradeAfterCopy()
{
    QWidget *key = QApplication::activeWindow();
    if (!key)
        return;
    const Provider *provider = nullptr;
    // Newest first, so the latest registration wins when a window has several.
    for (qsizetype i = m_providers.size() - 1; i >= 0; --i) {
        if (m_providers[i].window() == key) {
            provider = &m_providers[i];
            break;
        }
    }
    if (!provider)
        return;
    // A copy from the editor is the editor's own.
    if (isEditableText(key->focusWidget()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString copied = clipboard->text();
    if (copied.isEmpty())
        return;
    if (const std::optional<QString> source = markdown(copied, provider->source()))
        MarkdownRichText::copy(*source, clipboard);
}

std::optional<QString> ReadModeRichCopy::markdown(const QString &copied, const QString &source)
{
    // Spaces and line breaks around the selection need not match the source; a copy made of
    // nothing else is not traced.
    const QString needle = trimmed(copied, TrimSet::whitespaceAndNewlines);
    if (needle.isEmpty() || source.isEmpty())
        return std::nullopt;

    const AttributeStore storage = styled(source);
    // One flag per UTF-16 unit, the same unit as the ranges and offsets below.
    QList<bool> hidden(source.size(), false);
    storage.enumerateAttribute(TextAttributeKey::varneHiddenMarker, {0, source.size()},
                               [&](const QVariant &value, TextRange range) {
        if (value.isValid()) {
            for (qsizetype i = range.location; i < range.end(); ++i)
                hidden[i] = true;
        }
        return true;
    });

    QString visible;
    // Runs parallel to visible: entry n is the source position of visible character n.
    QList<qsizetype> sourceOffsets;
    visible.reserve(source.size());
    sourceOffsets.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (!hidden[i]) {
            visible.append(source[i]);
            sourceOffsets.append(i);
        }
    }

    // An exact search: when the view showed the text differently, with another line break for
    // example, nothing is found and the clipboard is left alone.
    const qsizetype found = visible.indexOf(needle);
    if (found < 0)
        return std::nullopt;
    // For a **bold** c with the asterisks hidden, visible is a bold c. Copying bold finds 2, so
    // start is 4 and end is 7 + 1 = 8; the widening below then gives 2 to 10, which is **bold**.
    qsizetype start = sourceOffsets[found];
    qsizetype end = sourceOffsets[found + needle.size() - 1] + 1;
    // The markers that open and close the copied text on its own lines come along.
    while (start > 0 && hidden[start - 1] && source[start - 1] != u'\n')
        --start;
    while (end < source.size() && hidden[end] && source[end] != u'\n')
        ++end;
    return source.sliced(start, end - start);
}
