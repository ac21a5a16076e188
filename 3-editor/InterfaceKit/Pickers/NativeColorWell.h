#pragma once
#include "InterfaceKit/Pickers/ColorWell.h"
#include "InterfaceKit/Shared/Binding.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QObject>

#include <functional>
#include <memory>

namespace OrvelKit {

// A colour well of a fixed size bound to a host's colour: every colour the user picks is written
// into the binding at once, and the colour the user settles on is reported once, 0.2 s after
// the last change of a burst.
class NativeColorWell : public ColorWell {
public:
    static constexpr int settleDelayMs = 200;
    // Runs `work` after `ms` milliseconds on the main thread; tests replace it to step time.
    using Scheduler = std::function<void(int ms, std::function<void()> work)>;
    static Scheduler &scheduler();

    // The well's action target: keeps the binding and callback the well was made with.
    class Coordinator : public QObject {
    public:
        struct WorkItem {
            std::function<void()> work;
            bool cancelled = false;
        };
        Coordinator(Binding<QColor> color, NativeColorWellOptions options);

        Binding<QColor> color;
        NativeColorWellOptions options;
        // The scheduled report of the settled colour; none before the first change.
        std::shared_ptr<WorkItem> pendingCommit;

        void colorChanged(ColorWell *sender);
    };

    NativeColorWell(Binding<QColor> color, NativeColorWellOptions options = {}, QWidget *parent = nullptr);

    // The host's state changed: the well takes the binding's colour when it differs from its own.
    // The size stays the one the well was made with.
    void refresh();
    Coordinator *coordinator() const { return m_coordinator; }

private:
    QPointer<Coordinator> m_coordinator;
};

}
