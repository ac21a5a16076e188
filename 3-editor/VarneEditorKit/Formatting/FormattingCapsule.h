#pragma once

#include <QWidget>

#include <functional>

// The formatting bar's container. Here the plain strip is always shown, exactly as the caller
// built it (the strip carries its own margins, height and background); the glass capsule
// arrangements of newer systems do not exist on this platform. The capsule's measures are kept
// for callers that reserve its room.
class FormattingCapsule : public QWidget
{
    Q_OBJECT

public:
    static constexpr int height = 36;
    static constexpr int topGap = 8;
    static constexpr int bottomGap = 44;

    explicit FormattingCapsule(const std::function<QWidget *()> &strip, QWidget *parent = nullptr);

    QWidget *strip() const { return m_strip; }

private:
    QWidget *m_strip = nullptr;
};
