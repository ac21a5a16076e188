#pragma once
#include <QString>
#include <QStringList>

// Finds the resource bundle: $TOLM_BUNDLE_DIR when set, else <executable dir>/../share/tolm
// (installed layout and the build tree's bin/), <executable dir>/../../share/tolm (the build
// tree's bench/bin/), then /usr/share/tolm and /usr/local/share/tolm.
namespace Resources {
// The first candidate folder that exists; empty when none does.
QString bundleDirectory();
// The folder candidates in search order (for diagnostics).
QStringList candidateDirectories();
// bundleDirectory()/relative, or empty when there is no bundle or `relative` is absolute or
// climbs out of the bundle with "..". The file need not exist.
QString path(const QString &relative);
}
