/*
 * Keeps the writing history as two stacks of groups of handlers. New steps go to the undo stack,
 * except while an undo runs, when they go to the redo stack. run() takes the newest group off its
 * stack, plays its steps and gathers what they register into one mirror group. The nesting level
 * and m_openGroup together decide whether a step joins the top group or starts another, so begin
 * and end calls must pair up.
 */
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include <algorithm>

std::vector<WritingUndoManager::Group> &WritingUndoManager::registrationSide()
{
    return m_undoing ? m_redo : m_undo;
}

void WritingUndoManager::registerUndo(const void *target, Handler handler)
{
    // A redo registers its mirror on the undo side but must keep the redo groups still waiting, so
    // only a fresh change clears them.
    if (!m_undoing && !m_redoing)
        m_redo.clear();
    std::vector<Group> &side = registrationSide();
    // The group is made with its first step, so a begin and end with nothing between leave no
    // empty group.
    if (!m_openGroup || side.empty()) {
        side.push_back(Group{{}, m_runningName, nullptr});
        if (m_level > 0)
            m_openGroup = true;
    }
    side.back().steps.push_back({target, std::move(handler)});
    emit changed();
}

void WritingUndoManager::registerUndoWithLast(const void *target, Handler handler)
{
    std::vector<Group> &side = registrationSide();
    if (side.empty()) {
        registerUndo(target, std::move(handler));
        return;
    }
    side.back().steps.push_back({target, std::move(handler)});
    emit changed();
}

void WritingUndoManager::removeLastStep(const void *target)
{
    std::vector<Group> &side = registrationSide();
    if (side.empty() || side.back().steps.empty() || side.back().steps.back().target != target)
        return;
    side.back().steps.pop_back();
    if (side.back().steps.empty()) {
        side.pop_back();
        // Otherwise the next step would join the older group now on top.
        m_openGroup = false;
    }
    emit changed();
}

void WritingUndoManager::setActionName(const QString &name)
{
    std::vector<Group> &side = registrationSide();
    if (!side.empty())
        side.back().name = name;
}

void WritingUndoManager::beginUndoGrouping()
{
    if (m_level++ == 0)
        m_openGroup = false;
}

void WritingUndoManager::endUndoGrouping()
{
    if (m_level == 0)
        return;
    if (--m_level == 0)
        m_openGroup = false;
}

void WritingUndoManager::run(std::vector<Group> &from, bool undoing)
{
    if (from.empty() || m_level > 0)
        return;
    // Taken off the stack before it plays, so a handler that clears the history cannot destroy the
    // steps being run.
    Group group = std::move(from.back());
    from.pop_back();
    bool &flag = undoing ? m_undoing : m_redoing;
    flag = true;
    m_runningName = group.name;
    // The mirror steps the handlers register form one group, named as this one.
    beginUndoGrouping();
    // Newest first: each handler meets the state its own step left behind.
    for (auto step = group.steps.rbegin(); step != group.steps.rend(); ++step)
        step->handler();
    endUndoGrouping();
    m_runningName.clear();
    flag = false;
    emit changed();
}

void WritingUndoManager::undo()
{
    run(m_undo, true);
}

void WritingUndoManager::redo()
{
    run(m_redo, false);
}

void WritingUndoManager::undoNestedGroup()
{
    if (m_level == 0)
        return;
    // False when nothing was registered since the outermost begin; the top group is then an
    // earlier change and must stay. The level drops to 0 first because run() refuses to work
    // inside a grouping.
    const bool open = m_openGroup;
    m_level = 0;
    m_openGroup = false;
    if (open)
        run(m_undo, true);
    // What the undo registered as redo is not a step the writer took.
    if (open && !m_redo.empty())
        m_redo.pop_back();
}

QString WritingUndoManager::undoActionName() const
{
    return m_undo.empty() ? QString() : m_undo.back().name;
}

QString WritingUndoManager::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back().name;
}

const void *WritingUndoManager::topUndoTag() const
{
    return m_undo.empty() ? nullptr : m_undo.back().tag;
}

void WritingUndoManager::setTopUndoTag(const void *tag)
{
    if (!m_undo.empty())
        m_undo.back().tag = tag;
}

void WritingUndoManager::removeAllActions(const void *target)
{
    for (std::vector<Group> *side : {&m_undo, &m_redo}) {
        for (Group &group : *side)
            std::erase_if(group.steps, [&](const Step &step) { return step.target == target; });
        std::erase_if(*side, [](const Group &group) { return group.steps.empty(); });
    }
    m_openGroup = false;
    emit changed();
}

void WritingUndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_openGroup = false;
    emit changed();
}
