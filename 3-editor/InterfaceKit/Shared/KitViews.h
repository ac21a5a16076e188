#pragma once
#include <QList>

#include <functional>

class QWidget;

namespace OrvelKit {

// A host's views for a kit container, built anew each time the container builds them and laid
// out in the order given; the container takes ownership.
using KitViews = std::function<QList<QWidget *>()>;

}
