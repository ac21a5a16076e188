#pragma once
#include <QLabel>
#include <functional>

// Mode and theme changes of a document window read as one calm transition: a picture of the
// window's content is laid over it, the change is made underneath, and the picture fades out.
namespace TolmCrossfade {

// The picture: it never takes part in hit testing, so clicks, scrolling and the pointer reach
// the live content under it while it fades.
class PassthroughImageView : public QLabel
{
    Q_OBJECT
public:
    explicit PassthroughImageView(QWidget *parent);
};

inline constexpr double modeDuration = 0.2;
inline constexpr double themeDuration = 0.28;
// The strip at the top that a mode change keeps live (the title bar with its mode control).
inline constexpr double modeKeepingTop = 46;

// Marks `window` as a document window, one that documentWindow() finds (the document window
// marks itself when it is made).
void markDocumentWindow(QWidget *window);
// The window to cross-fade: the active window when it is a document window, else the first
// visible document window; none otherwise.
QWidget *documentWindow();

// Runs `change` once, synchronously, wrapped in the crossfade when there is a window, motion is
// not reduced and a picture can be taken; the picture leaves `keepingTop` points at the top
// uncovered and is removed when its fade of `duration` seconds completes.
void perform(QWidget *window, double duration, double keepingTop, bool reduced, const std::function<void()> &change);

// The mode and theme writes of the window's controls and menus: "tolm.mode" or "tolm.theme"
// stored inside the crossfade of the document window (the mode keeps the title bar live), or at
// once with reduced motion. A value that is already stored changes nothing.
void storeMode(const QString &rawValue);
void storeTheme(const QString &rawValue);

}
