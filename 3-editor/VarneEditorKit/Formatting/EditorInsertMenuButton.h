#pragma once

#include "VarneEditorKit/TextView/EditorInsertItem.h"

#include <QColor>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QMenu;

// A small borderless "plus" button opening a pull-down menu of the insert catalogue. Every
// choice goes back to the owner: items without a template through `command`, templates ("|"
// marks the caret) with their is-block flag through `insertTemplate`.
class EditorInsertMenuButton : public QToolButton
{
    Q_OBJECT

public:
    struct Parameters {
        bool vaultItems = false;
        QStringList tags;
        QStringList calloutKinds = defaultCalloutKinds();
        QColor tint;
        std::function<void(EditorInsertItem)> command;
        std::function<void(const QString &templ, bool isBlock)> insertTemplate;
    };

    static constexpr int width = 26;
    static constexpr int height = 24;
    static constexpr int tagLimit = 25;

    explicit EditorInsertMenuButton(Parameters parameters, QWidget *parent = nullptr);

    static QStringList defaultCalloutKinds();
    // The menu as an opening builds it; the date of "Today's Date" is read when it is chosen.
    void fill(QMenu &menu) const;

    QSize sizeHint() const override { return {width, height}; }

private:
    Parameters m_parameters;
};

// Each word's first letter upper-case, the rest lower-case: "note" gives "Note".
QString capitalisedWords(const QString &text);
