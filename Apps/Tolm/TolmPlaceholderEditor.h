#pragma once
#include "Tolm/TolmFace.h"
#include "Tolm/TolmMeasure.h"
#include "Tolm/TolmTheme.h"
#include "VarneEditorKit/EditorViewMode.h"

#include <QString>
#include <QTextEdit>

// A plain-text stand-in for the document window's editor until the Markdown text view takes
// its slot: it shows the document's text in the writing face, size, column and theme, and
// reports every edit so the window can push it into the document.
class TolmPlaceholderEditor : public QTextEdit
{
    Q_OBJECT
public:
    explicit TolmPlaceholderEditor(QWidget *parent = nullptr);

    // The text with line feeds (the text document's paragraph separators read back as "\n").
    QString text() const;
    // Replaces the text without reporting it as an edit; the caret keeps its location, clamped.
    void setDocumentText(const QString &text);

    struct Look
    {
        TolmTheme theme;
        TolmFace face;
        double fontSize = 15;
        TolmMeasure measure;
        EditorViewMode mode;
        friend bool operator==(const Look &, const Look &) = default;
    };
    void setLook(const Look &look);
    const Look &look() const { return m_look; }

signals:
    // After every change the writer made.
    void edited(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateColumn();

    Look m_look;
    bool m_settingText = false;
    double m_lastInset = -1;
};
