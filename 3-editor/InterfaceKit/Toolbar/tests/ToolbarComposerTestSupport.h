#pragma once
#include "InterfaceKit/Toolbar/ToolbarComposition.h"

#include <QCoreApplication>
#include <QPointer>
#include <QToolBar>
#include <QWidgetAction>

#include <deque>
#include <functional>

// Takes the composer's deferred work so a test steps it by hand, and switches the composer on.
struct ManualComposerQueue {
    struct Job {
        double seconds;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::deque<Job> jobs;
    QList<double> delays; // of every job queued, in order

    ManualComposerQueue()
    {
        OrvelKit::ToolbarComposition::composerEnabled = true;
        OrvelKit::ToolbarComposition::liveResizeOverride.reset();
        OrvelKit::ToolbarComposition::setScheduler([this](double seconds, QObject *context, std::function<void()> work) {
            delays.append(seconds);
            jobs.push_back({seconds, context, std::move(work)});
        });
    }
    ~ManualComposerQueue()
    {
        OrvelKit::ToolbarComposition::setScheduler({});
        OrvelKit::ToolbarComposition::composerEnabled = false;
        OrvelKit::ToolbarComposition::liveResizeOverride.reset();
    }

    // Runs the jobs queued so far (not the ones they queue); answers how many ran.
    int step()
    {
        std::deque<Job> now;
        now.swap(jobs);
        int ran = 0;
        for (auto &job : now) {
            if (!job.context)
                continue; // its composition is gone
            job.work();
            ++ran;
        }
        return ran;
    }

    // Lets Qt lay out between steps, as the main loop would, until nothing is queued.
    int settle(int limit = 200)
    {
        int ran = 0;
        for (int i = 0; i < limit; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            if (jobs.empty())
                break;
            ran += step();
        }
        QCoreApplication::processEvents();
        return ran;
    }
};

// A toolbar item of a fixed width, named by its identifier.
inline QWidget *addToolbarItem(QToolBar *bar, const QString &identifier, int width)
{
    auto *item = new QWidgetAction(bar);
    item->setObjectName(identifier);
    auto *view = new QWidget;
    view->setFixedSize(width, 20);
    item->setDefaultWidget(view);
    bar->addAction(item);
    return view;
}

// A view's extent in its window's coordinates.
inline OrvelKit::ClosedRange rangeInWindow(const QWidget *view)
{
    const QPoint at = view->mapTo(view->window(), QPoint(0, 0));
    return {double(at.x()), double(at.x() + view->width())};
}
