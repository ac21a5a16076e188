#pragma once
#include "Tolm/Settings/TolmSettingsStore.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QScrollArea;
class QVBoxLayout;

// The page: the controls column (content) and, when asked, the live sample page 260 wide.
class TolmSettingsColumns : public QWidget
{
    Q_OBJECT
public:
    explicit TolmSettingsColumns(bool showPreview, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }
    QWidget *preview() const { return m_preview; }

private:
    QVBoxLayout *m_column = nullptr;
    QWidget *m_preview = nullptr;
};

// A pane of the settings window: its controls are rebuilt from the settings (on the next turn)
// whenever a key they show changes, whoever changed it, but never under a text control the
// writer is editing (the rebuild waits until it loses the focus); the sample page beside them
// stays.
class TolmSettingsPane : public QWidget
{
    Q_OBJECT
public:
    // Builds the controls now instead of on the next turn.
    void rebuildNow();
    // A change of the settings is still to be shown (its rebuild waits for the next turn).
    bool isRebuildPending() const { return m_pending; }
    TolmSettingsColumns *columns() const { return m_columns; }
    QWidget *controls() const { return m_controls; }

protected:
    // With a scroll height the page scrolls inside a view that tall.
    TolmSettingsPane(bool showPreview, QWidget *parent, int scrollHeight = 0);
    // Called from the subclass's constructor once it is ready.
    void start();
    virtual void build(QVBoxLayout *column) = 0;
    // Whether a change of `key` rebuilds the controls: by default the settings window's own
    // keys (a control that shows the key itself may follow it without being rebuilt).
    virtual bool rebuildsOn(const QString &key) const;
    virtual void followChange(const QString &) {}

    TolmSettingsStore m_store;

private:
    // A text control of this pane has the keyboard focus.
    bool isEditing() const;

    TolmSettingsColumns *m_columns = nullptr;
    QWidget *m_controls = nullptr;
    bool m_pending = false;
};

// Page theme, system appearance, highlight, type size, line width, reading speed, faces, caret.
class TolmAppearanceTab : public TolmSettingsPane
{
    Q_OBJECT
public:
    explicit TolmAppearanceTab(bool caretExpanded = false, QWidget *parent = nullptr);
    bool caretExpanded() const { return m_caretExpanded; }
    void setCaretExpanded(bool expanded);

    // The steppers' rules.
    static QString sizeText(double storedSize);
    static bool canStepSize(double storedSize, int direction);
    static QString measureText(const QString &storedMeasure);
    static QString steppedMeasure(const QString &storedMeasure, int direction);
    static bool canStepMeasure(const QString &storedMeasure, int direction);
    static qint64 steppedReadingSpeed(qint64 stored, int direction);
    static bool canStepReadingSpeed(qint64 stored, int direction);

protected:
    void build(QVBoxLayout *column) override;

private:
    bool m_caretExpanded;
};

// Sentence dimming, typewriter scrolling, fading chrome, Focus variants and editor switches.
class TolmWritingTab : public TolmSettingsPane
{
    Q_OBJECT
public:
    explicit TolmWritingTab(QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
};

// Default format, vim keys, launch choice and the shell lines to copy.
class TolmGeneralTab : public TolmSettingsPane
{
    Q_OBJECT
public:
    explicit TolmGeneralTab(QWidget *parent = nullptr);

    struct CommandLines
    {
        QString open;
        QString alias;
    };
    // The two lines for the executable at `executablePath`, quoted for a POSIX shell.
    static CommandLines commandLines(const QString &executablePath);
    // A word for a POSIX shell: as it is when it holds only safe characters, else single-quoted.
    static QString shellWord(const QString &text);

protected:
    void build(QVBoxLayout *column) override;
};
