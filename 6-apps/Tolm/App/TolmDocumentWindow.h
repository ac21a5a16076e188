#pragma once
#include <QPointer>
#include <QWidget>

class TolmContentView;
class TolmDocumentController;
class TolmDocumentObject;
class TolmMenuBar;
struct TolmEditorServices;
namespace OrvelKit {
class WindowResizeGrip;
}

// A document's window: frameless (the content draws its own title bar), resized from thin
// grips along its edges, deleted when it closes. Closing asks the document controller first;
// losing activation autosaves the document.
class TolmDocumentWindow : public QWidget
{
    Q_OBJECT
public:
    // The window's editor is made with `services`.
    TolmDocumentWindow(TolmDocumentObject *document, TolmDocumentController &controller,
                       const TolmEditorServices &services);
    ~TolmDocumentWindow() override;

    TolmDocumentObject *document() const;
    TolmContentView *contentView() const { return m_content; }
    TolmMenuBar *menuBar() const { return m_menuBar; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeGrips();
    void updateTitle();

    QPointer<TolmDocumentObject> m_document;
    TolmDocumentController &m_controller;
    TolmContentView *m_content = nullptr;
    TolmMenuBar *m_menuBar = nullptr;
    QList<OrvelKit::WindowResizeGrip *> m_grips;
};
