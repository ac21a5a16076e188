#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "VarneEditorKit/Find/FindReplaceSession.h"
class QLabel;
class QLineEdit;
class QAbstractButton;

// The find and replace panel: a find row (replace disclosure, field, four options, summary,
// previous, next, close) and, while the session shows replacing, a replace row. It keeps no
// search state: every control reads or writes the session.
class FindReplaceBar : public QWidget
{
    Q_OBJECT

public:
    struct Palette {
        QColor ink;
        QColor secondary;
        QColor page;
        QColor accent;
        bool operator==(const Palette &) const = default;
    };
    enum class Chrome { card, capsule };

    FindReplaceBar(FindReplaceSession *session, const Palette &palette, Chrome chrome = Chrome::card,
                   QWidget *parent = nullptr);

    FindReplaceSession *session() const { return m_session; }
    Chrome chrome() const { return m_chrome; }
    const Palette &palette() const { return m_palette; }
    void setPalette(const Palette &palette);

    // Whether "Replace" and "All" can act: replacing allowed, matches present, a valid pattern.
    bool canReplace() const;

    QLineEdit *findField() const { return m_find; }
    QLineEdit *replaceField() const { return m_replace; }
    QWidget *replaceRow() const { return m_replaceRow; }
    QLabel *summaryLabel() const { return m_summary; }
    QAbstractButton *button(const QString &name) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab go round the bar's fields and buttons; they never leave it for the text.
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void focusFind();
    QMargins chromePadding() const;

    QPointer<FindReplaceSession> m_session;
    Palette m_palette;
    Chrome m_chrome;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_replaceRow = nullptr;
    QLabel *m_glass = nullptr;
    QList<QAbstractButton *> m_buttons;
    // What the bar last showed: a change of the session that leaves it alone (matches moving
    // as the writer types) repaints nothing.
    struct Shown {
        QString query;
        QString replacement;
        QString summary;
        bool invalid = false;
        bool any = false;
        bool canReplace = false;
        bool showsReplace = false;
        FindOptions options;
        bool inSelection = false;
        double pixelRatio = 1;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
    QPixmap m_chromeImage;
    QColor m_chromeInk;
    QColor m_chromePage;
};
