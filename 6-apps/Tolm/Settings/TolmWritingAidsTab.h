#pragma once
#include "Tolm/Settings/TolmSettingsPanes.h"
#include "WritingAids/WritingAidsSettings.h"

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

// The explanation line of a category's switch.
QString writingAidDetail(WritingAidCategory category);
// The second line of a category this computer cannot offer.
inline const QString writingAidUnavailable = QStringLiteral("Not available on this computer.");

// One category's switch with its title and explanation. A category this computer cannot offer
// shows its stored setting, cannot be switched and says so instead of explaining itself.
class WritingAidsCategoryToggle : public QWidget
{
    Q_OBJECT
public:
    WritingAidsCategoryToggle(WritingAidCategory category, const WritingAidsSettings &settings, bool available,
                              bool enabled, QWidget *parent = nullptr);
    WritingAidCategory category() const { return m_category; }
    TolmSwitch *toggle() const { return m_toggle; }
    QLabel *detail() const { return m_detail; }

private:
    WritingAidCategory m_category;
    TolmSwitch *m_toggle = nullptr;
    QLabel *m_detail = nullptr;
};

// What the marks look like on the page.
QWidget *writingAidsLegend();

// The writer's own patterns, written to the defaults on every edit.
class WritingAidsPatternsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit WritingAidsPatternsEditor(const WritingAidsSettings &settings, QWidget *parent = nullptr);
    QPlainTextEdit *editor() const { return m_editor; }
    // The orange line naming the patterns that cannot be used; hidden while every line parses.
    QLabel *notice() const { return m_notice; }
    // Follows a change of the key made elsewhere.
    void refresh();
    // "Not used: …" for the text's refused patterns, empty when there are none.
    static QString rejectionNotice(const QString &text);

private:
    void showNotice();
    WritingAidsSettings m_settings;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_notice = nullptr;
};

// The always-ignored words with a Clear button, following the defaults while shown.
class WritingAidsIgnoredWords : public QWidget
{
    Q_OBJECT
public:
    explicit WritingAidsIgnoredWords(const WritingAidsSettings &settings, QWidget *parent = nullptr);
    QStringList words() const { return m_words; }
    QLabel *text() const { return m_text; }
    QAbstractButton *clearButton() const { return m_clear; }
    void refresh();

private:
    void show(const QStringList &words);
    WritingAidsSettings m_settings;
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
