/*
 * Hosts one document's content in a top-level window and supplies what a system frame would give:
 * a title for the desktop and strips to resize by. The constructor builds the content, then the
 * menu bar inside it, then the grips, and ends by setting the title. From there events drive it: a
 * resize places the grips, a close consults the controller, and the document's signals renew the
 * title. The document is held weakly, so the handlers check it before use.
 */
#include "Tolm/App/TolmDocumentWindow.h"

#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Window/TolmCrossfade.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmMenuBar.h"
#include "UIComponents/FramelessWindowParts.h"
#include "UIComponents/MainWindowChoice.h"
#include "UIComponents/WidgetRetirement.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {

constexpr int gripThickness = 4;
constexpr int cornerSize = 12;

} // namespace

TolmDocumentWindow::TolmDocumentWindow(TolmDocumentObject *document, TolmDocumentController &controller,
                                       const TolmEditorServices &services)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_document(document), m_controller(controller)
{
    setObjectName(QStringLiteral("TolmDocumentWindow"));
    TolmCrossfade::markDocumentWindow(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty(MainWindowChoice::drawsTitleBarProperty, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new TolmContentView(document, services, this);
    layout->addWidget(m_content);
    m_menuBar = new TolmMenuBar(m_content);
    m_content->setMenuBar(m_menuBar);
    for (Qt::Edges edges : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
                            Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                            Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        m_grips.append(new OrvelKit::WindowResizeGrip(edges, this));
    // These signals report changes, so the direct updateTitle() call below gives the window its
    // first title, also when there is no document.
    if (document) {
        connect(document, &TolmDocumentObject::displayNameChanged, this, &TolmDocumentWindow::updateTitle);
        connect(document, &TolmDocumentObject::editedChanged, this, &TolmDocumentWindow::updateTitle);
        connect(document, &TolmDocumentObject::autosaveFailureChanged, this, &TolmDocumentWindow::updateTitle);
    }
    updateTitle();
}

TolmDocumentWindow::~TolmDocumentWindow() = default;

TolmDocumentObject *TolmDocumentWindow::document() const
{
    return m_document;
}

void TolmDocumentWindow::closeEvent(QCloseEvent *event)
{
    // With the document gone there is nobody to ask and the window closes. An ignored event keeps
    // the window open, and so also undeleted.
    if (m_document && !m_controller.windowShouldClose(m_document)) {
        event->ignore();
        return;
    }
    // A menu of a view inside may be what closes it: it closes first, the window goes later.
    WidgetRetirement::closeOwned(this);
    event->accept();
}

void TolmDocumentWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends ActivationChange for gaining and for losing activation; the isActiveWindow() test
    // picks out the loss.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_document)
        m_document->autosave();
}

void TolmDocumentWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeGrips();
}

void TolmDocumentWindow::placeGrips()
{
    // The edge strips stop 12 pixels short of the corners, which have squares of their own. At 800
    // by 600 the top strip is (12, 0, 776, 4), the right one (796, 12, 4, 576) and the bottom
    // right corner (788, 588, 12, 12).
    const int w = width(), h = height(), t = gripThickness, c = cornerSize;
    for (OrvelKit::WindowResizeGrip *grip : std::as_const(m_grips)) {
        const Qt::Edges edges = grip->edges();
        QRect r;
        if (edges == Qt::TopEdge)
            r = QRect(c, 0, w - 2 * c, t);
        else if (edges == Qt::BottomEdge)
            r = QRect(c, h - t, w - 2 * c, t);
        else if (edges == Qt::LeftEdge)
            r = QRect(0, c, t, h - 2 * c);
        else if (edges == Qt::RightEdge)
            r = QRect(w - t, c, t, h - 2 * c);
        else
            r = QRect(edges & Qt::LeftEdge ? 0 : w - c, edges & Qt::TopEdge ? 0 : h - c, c, c);
        // Corner grips are only their outer L; the square is small enough not to matter.
        grip->setGeometry(r);
        // The content fills the whole window, so a grip must lie above it to get the mouse.
        grip->raise();
    }
}

void TolmDocumentWindow::updateTitle()
{
    setWindowTitle(m_document ? m_document->displayName() + m_document->unsavedMark() : QStringLiteral("Tolm"));
}
