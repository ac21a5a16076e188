#pragma once
#include "VarneCore/Support/SustainedUseReviewRule.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class QObject;
class UserDefaults;

// Applies the review-request rule in the application: every activation is a use, document saves
// are core actions (at most one per 120 s), and the closing of a document window is the calm
// moment to ask. Inside test programs it does nothing.
namespace TolmReviewPrompter {

static constexpr double saveSpacingSeconds = 120;

// The application's rule (prefix "tolm.review").
const SustainedUseReviewRule &rule();

// Called once when launching has finished: reports a use and starts observing activations and
// window closes (kept for the life of the application).
void install();
void noteUse();
// Any thread; called for every save and autosave before the text is encoded.
void noteSave();
// A document window met another program's change to its file: this period of use is troubled.
void noteTrouble();
void calmMoment();

// The application's version, empty when it has none.
QString version();

// What the above do, with their inputs spelled out (tests). `lastCountedSave` is the
// process's memory of the last counted save.
struct Context {
    UserDefaults &defaults;
    const Clock &clock;
    SustainedUseReviewRule::Calendar calendar = SustainedUseReviewRule::Calendar::current();
    QString session = SustainedUseReviewRule::processSession();
};
bool noteSave(const Context &context, std::optional<QDateTime> &lastCountedSave);
// Answers whether a request was taken (and then scheduled through `requester`).
bool calmMoment(const Context &context, const QString &version, bool isAppStore);

// An event filter (for the application) that calls `onCalm` after a document window closed.
QObject *closeObserver(QObject *parent, std::function<void()> onCalm);

// Shows the platform's review request; there is none on Linux (only the store edition asks).
std::function<void()> &requester();

} // namespace TolmReviewPrompter
