#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Attaches read-mode rich copy to a reading view: a zero-size child widget that registers the
// window it sits in (with the view's Markdown as the source) and unregisters it when it moves to
// another window, leaves its parent or goes away.
struct ReadModeRichCopyAnchor {
    using Source = std::function<QString()>;

    class AnchorView : public QWidget
    {
    public:
        explicit AnchorView(Source source, QWidget *parent = nullptr);
        ~AnchorView() override;

        void setSource(Source source) { m_source = std::move(source); }
        QString currentSource() const { return m_source ? m_source() : QString(); }
        QWidget *registeredWindow() const { return m_registeredWindow; }

    protected:
        bool event(QEvent *event) override;

    private:
        void windowMayHaveChanged();

        Source m_source;
        QPointer<QWidget> m_registeredWindow;
        bool m_registered = false;
    };

    Source source;

    // Places the anchor at the centre of `view`, behind its contents.
    AnchorView *makeView(QWidget *view) const;
    // Hands the view the anchor's current source.
    void updateView(AnchorView *anchorView) const;
};

// Gives `view` read-mode rich copy with the Markdown `source` yields.
ReadModeRichCopyAnchor::AnchorView *readModeRichCopy(QWidget *view, ReadModeRichCopyAnchor::Source source);
