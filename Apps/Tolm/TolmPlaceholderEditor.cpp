/*
 * Shows a document as plain text in a centred column and reports the writer's edits, while keeping
 * its own changes to text, font and margins silent. All of these reach the same document signal,
 * so a flag raised around the programmatic ones tells them apart. A new text, a new look or a
 * resize ends in the column calculation, which rewrites the margins when the inset differs from
 * the last one applied.
 */
#include "Tolm/TolmPlaceholderEditor.h"

#include "Platform/FontPoints.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

TolmPlaceholderEditor::TolmPlaceholderEditor(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("TolmPlaceholderEditor"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (m_settingText || (removed == 0 && added == 0))
            return;
        emit edited(text());
    });
    setLook(m_look);
}

QString TolmPlaceholderEditor::text() const
{
    // The raw text keeps every character (toPlainText would turn no-break spaces into spaces);
    // only the block separators become line feeds.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

void TolmPlaceholderEditor::setDocumentText(const QString &text)
{
    // An edit that the owner hands straight back stops here, so typing does not reset the caret or
    // the undo history.
    if (text == this->text())
        return;
    const int position = textCursor().position();
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
    QTextCursor cursor(document());
    // The character count includes the final paragraph separator, so the last valid position is
    // one less: "abc" counts 4 and the caret may stand at 3 at most.
    cursor.setPosition(std::clamp(position, 0, int(document()->characterCount() - 1)));
    setTextCursor(cursor);
    // Replacing the text also resets the root frame's margins, so the remembered inset is dropped
    // to make updateColumn apply them again.
    m_lastInset = -1;
    updateColumn();
}

void TolmPlaceholderEditor::setLook(const Look &look)
{
    m_look = look;
    const OrvelWritingPalette palette = look.theme.palette();
    QPalette p = this->palette();
    // Setting all three groups keeps the page colours the same when the window loses focus or the
    // editor is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, palette.page);
        p.setColor(group, QPalette::Window, palette.page);
        p.setColor(group, QPalette::Text, palette.ink);
        p.setColor(group, QPalette::Highlight, palette.accentLight);
        p.setColor(group, QPalette::HighlightedText, palette.ink);
    }
    if (p != this->palette())
        setPalette(p);
    const TolmFace face = look.mode == EditorViewMode::source ? TolmFace(TolmFace::mono) : look.face;
    const QFont font = face.nsFont(look.fontSize);
    if (font != this->font()) {
        m_settingText = true;
        setFont(font);
        document()->setDefaultFont(font);
        m_settingText = false;
    }
    m_lastInset = -1;
    updateColumn();
}

void TolmPlaceholderEditor::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateColumn();
}

void TolmPlaceholderEditor::updateColumn()
{
    const double width = viewport()->width();
    const double column = m_look.measure.columnWidth(width, m_look.face.widthFactor(), m_look.fontSize);
    // Rounding down to whole pixels lets small width changes give the same inset and skip a new
    // layout of the document.
    const double inset = std::floor(TolmMeasure::horizontalInset(width, column));
    if (inset == m_lastInset)
        return;
    m_lastInset = inset;
    // The root frame's margins are layout only: they change no character of the text.
    m_settingText = true;
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    format.setLeftMargin(inset);
    format.setRightMargin(inset);
    format.setTopMargin(60);
    format.setBottomMargin(60);
    document()->rootFrame()->setFrameFormat(format);
    m_settingText = false;
}
