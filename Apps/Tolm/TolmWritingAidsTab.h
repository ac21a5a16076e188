#pragma once
#include "Tolm/TolmSettingsPanes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QWidget;
class TolmSwitch;
class UserDefaults;

// The writing-aid keys of this application, under the prefix "tolm.writingAids".
namespace TolmWritingAidKeys {
inline const QString enabled = QStringLiteral("tolm.writingAids");
inline const QString rhythm = QStringLiteral("tolm.writingAids.rhythm");
inline const QString includeQuotes = QStringLiteral("tolm.writingAids.includeQuotes");
inline const QString customPatterns = QStringLiteral("tolm.writingAids.customPatterns");
inline const QString ignored = QStringLiteral("tolm.writingAids.ignored");
inline const QString promise = QStringLiteral("On this computer, no network, no AI, never saved to your file.");

// One switch of the "What to mark" grid: the category's keyword (its key after the prefix), title,
// explanation and whether it is on while its key holds no Boolean. The two sentence-length
// categories share the one "longSentence" switch.
struct Category
{
    QString keyword;
    QString title;
    QString detail;
    bool onByDefault;
    QString key() const { return enabled + QLatin1Char('.') + keyword; }
};
const QList<Category> &categories();
bool isOn(const Category &category, const UserDefaults &defaults);
// The always-ignored entries as stored; empty when the key holds no array of strings.
QStringList ignoredWords(const UserDefaults &defaults);
} // namespace TolmWritingAidKeys

// One category's switch with its title and explanation.
class WritingAidsCategoryToggle : public QWidget
{
    Q_OBJECT
public:
    WritingAidsCategoryToggle(const TolmWritingAidKeys::Category &category, bool enabled, QWidget *parent = nullptr);
    TolmSwitch *toggle() const { return m_toggle; }

private:
    TolmSwitch *m_toggle = nullptr;
};

// What the marks look like on the page.
QWidget *writingAidsLegend();

// The writer's own patterns, written to the defaults on every edit.
class WritingAidsPatternsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit WritingAidsPatternsEditor(QWidget *parent = nullptr);
    QPlainTextEdit *editor() const { return m_editor; }
    // Follows a change of the key made elsewhere.
    void refresh();

private:
    QPlainTextEdit *m_editor = nullptr;
};

// The always-ignored words with a Clear button, following the defaults while shown.
class WritingAidsIgnoredWords : public QWidget
{
    Q_OBJECT
public:
    explicit WritingAidsIgnoredWords(QWidget *parent = nullptr);
    QStringList words() const { return m_words; }
    QLabel *text() const { return m_text; }
    QAbstractButton *clearButton() const { return m_clear; }
    void refresh();

private:
    void show(const QStringList &words);
    QStringList m_words;
    QLabel *m_text = nullptr;
    QAbstractButton *m_clear = nullptr;
};

// The one licences window of the word lists.
namespace WritingAidsAcknowledgements {
void show();
QWidget *panel();
} // namespace WritingAidsAcknowledgements

// The switch of the writing aids, what they mark, the writer's patterns, the ignored words and
// the licences, scrolling inside 640 points.
class TolmWritingAidsTab : public TolmSettingsPane
{
    Q_OBJECT
public:
    static constexpr int height = 640;
    explicit TolmWritingAidsTab(QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
    bool rebuildsOn(const QString &key) const override;
    void followChange(const QString &key) override;

private:
    QPointer<WritingAidsPatternsEditor> m_patterns;
};
