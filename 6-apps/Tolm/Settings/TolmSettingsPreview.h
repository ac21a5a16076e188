#pragma once
#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;
class UserDefaults;
class EditorFormattingState;
class TolmFormatBar;
class TolmSegmented;

// The live sample page beside the settings: a small document page in the chosen theme, face,
// size, line width and caret, showing dimming, typewriter centring, chrome fading and the
// formatting bar, with a Write/Read switch and a note. It reads the settings afresh on every
// change and never writes one.
class TolmSettingsPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int blinkMilliseconds = 550;
    static constexpr int caretSentence = 1;
    static const QStringList &sentences();

    explicit TolmSettingsPreview(QWidget *parent = nullptr);
    ~TolmSettingsPreview() override;

    bool reading() const { return m_reading; }
    void setReading(bool reading);

    // What the sample shows for the current settings.
    TolmTheme theme() const;
    TolmFace face() const;
    int sampleSize() const;
    double measureFactor() const;
    QString note() const;
    bool headerFaded() const;
    bool showsFormatBar() const;
    bool centresText() const;
    // Whether sentence `index` is dimmed.
    bool dimmed(int index) const;
    const QPixmap &caretPicture(bool visible) const { return visible ? m_caretVisible : m_caretHidden; }
    // Whether the caret shows at this instant (always with reduced motion).
    bool caretShownAt(qint64 msecsSinceEpoch) const;

    // The rules, as pure functions.
    static int sampleSize(double fontSize, bool reading);
    static double measureFactor(const QString &storedMeasure);
    static QString note(bool reading, bool focusMode, bool typewriterMode, bool fadeChrome);
    static int caretHeight(int sampleSize);
    static double caretDrop(int sampleSize);
    static double lineSpacing(int sampleSize);

    QWidget *page() const { return m_page; }
    // The document window's formatting bar, laid out at the window's minimum width off screen and
    // drawn scaled.
    TolmFormatBar *formatBar() const { return m_formatBar; }
    const QPixmap &formatBarPicture() const { return m_formatBarPicture; }
    QLabel *noteLabel() const { return m_note; }

private:
    void rebuild();

    UserDefaults &m_defaults;
    bool m_reading = false;
    QPixmap m_caretVisible;
    QPixmap m_caretHidden;
    QWidget *m_page = nullptr;
    QLabel *m_note = nullptr;
    TolmSegmented *m_modes = nullptr;
    QTimer *m_blink = nullptr;
    EditorFormattingState *m_formattingState = nullptr;
    TolmFormatBar *m_formatBar = nullptr;
    QPixmap m_formatBarPicture;
};
