#pragma once
#include <QObject>
#include <functional>

// Calls `onPointerMoved` for every pointer movement the application receives, in any of its
// windows and however small; the events go on unchanged. Watching ends with the object.
class FocusPointerMonitor : public QObject
{
    Q_OBJECT
public:
    explicit FocusPointerMonitor(std::function<void()> onPointerMoved, QObject *parent = nullptr);
    ~FocusPointerMonitor() override;

    // The newest handler replaces the one before.
    void setOnPointerMoved(std::function<void()> onPointerMoved) { m_onPointerMoved = std::move(onPointerMoved); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onPointerMoved;
};
