#pragma once

#include <QObject>

#include <functional>
#include <optional>

// The window's go-to-heading channel, from the outline to whichever view shows the text: the
// editor installs `toLocation`; the Read mode view watches `readingHeading`, the location of the
// heading's first character in the whole document, and clears it as soon as it sees it. A
// location rather than a count, so that both sides name the same heading however they nest it.
class TolmJump : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    std::function<void(qsizetype)> toLocation;

    const std::optional<qsizetype> &readingHeading() const { return m_readingHeading; }
    // Announces every value, also a repeated one, so the same heading can be asked for again.
    void setReadingHeading(std::optional<qsizetype> location)
    {
        m_readingHeading = location;
        emit readingHeadingChanged();
    }

signals:
    void readingHeadingChanged();

private:
    std::optional<qsizetype> m_readingHeading;
};
