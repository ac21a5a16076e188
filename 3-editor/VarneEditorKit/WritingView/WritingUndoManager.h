#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// An undo history of handlers, grouped, named, each step tagged with the object that registered
// it, so that one view sharing a host's history can forget its own steps and no one else's.
// A handler that runs while undoing registers its mirror step, which lands on the redo side.
class WritingUndoManager : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    explicit WritingUndoManager(QObject *parent = nullptr) : QObject(parent) {}

    // Adds a step to the open group, or as a group of its own. Outside undo and redo a new step
    // empties the redo side.
    void registerUndo(const void *target, Handler handler);
    // Adds a step to the newest group instead, so that one undo takes both (a change and what
    // the view made of it at once); a group of its own when there is none.
    void registerUndoWithLast(const void *target, Handler handler);
    void setActionName(const QString &name);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_level; }

    bool canUndo() const { return !m_undo.empty(); }
    qsizetype undoCount() const { return qsizetype(m_undo.size()); }
    qsizetype redoCount() const { return qsizetype(m_redo.size()); }
    bool canRedo() const { return !m_redo.empty(); }
    void undo();
    void redo();
    // Undoes the open outermost group (a change that failed part-way) and drops it.
    void undoNestedGroup();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    QString undoActionName() const;
    QString redoActionName() const;

    // The tag of the step undo would take first, for coalescing typing into one step.
    const void *topUndoTag() const;
    void setTopUndoTag(const void *tag);

    // Takes back the step `target` registered last, when it is still the newest one.
    void removeLastStep(const void *target);

    // Only the steps `target` registered; groups left empty go.
    void removeAllActions(const void *target);
    void removeAllActions();

signals:
    void changed();

private:
    struct Step {
        const void *target;
        Handler handler;
    };
    struct Group {
        std::vector<Step> steps;
        QString name;
        const void *tag = nullptr;
    };
    std::vector<Group> &registrationSide();
    void run(std::vector<Group> &from, bool undoing);

    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    int m_level = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    bool m_openGroup = false; // a group begun at level 0 sits on top of the registration side
    QString m_runningName;
};
