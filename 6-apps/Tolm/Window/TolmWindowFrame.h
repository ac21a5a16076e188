#pragma once
#include <QSizeF>
#include <QString>
#include <QWidget>

// Takes no room and no clicks; when it first lands in a shown window it gives that window the
// document minimum size and hands it to WindowFrameStore under "TolmDocumentWindowFrame" (the
// first window, with nothing stored, opens at 860 × 800).
class TolmWindowFrame : public QWidget
{
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("TolmDocumentWindowFrame");
    static constexpr QSizeF minimumSize{480, 420};
    static constexpr QSizeF firstWindowSize{860, 800};

    explicit TolmWindowFrame(QWidget *parent);

    bool hasAdopted() const { return m_adopted; }
    // Runs the hand-over now if the view is in a window (once).
    void handOver();

protected:
    bool event(QEvent *event) override;

private:
    bool m_adopted = false;
};
