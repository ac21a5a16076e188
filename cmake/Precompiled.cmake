# Precompiled headers: the Qt, standard and test headers nearly every source includes, parsed
# once per target instead of once per source (most of a source's compile time was these).
# A target gets the set its Qt dependencies allow; tests add GoogleTest and Qt Test.
include_guard(GLOBAL)

set(TOLM_PCH_CORE
  <algorithm> <array> <cmath> <cstdint> <expected> <functional> <limits> <memory> <mutex> <optional>
  <ostream> <utility> <variant> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet>
  <QString> <QStringList> <QStringView> <QTimer> <QUrl>)
set(TOLM_PCH_GUI ${TOLM_PCH_CORE}
  <QColor> <QFont> <QFontMetricsF> <QImage> <QPainter> <QPainterPath> <QRectF> <QTextLayout>)
set(TOLM_PCH_WIDGETS ${TOLM_PCH_GUI}
  <QAction> <QApplication> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QScrollBar>
  <QTextBlock> <QTextCursor> <QTextDocument> <QTextEdit> <QVBoxLayout> <QWidget>)
set(TOLM_PCH_TESTS ${TOLM_PCH_WIDGETS}
  <gtest/gtest.h> <gmock/gmock.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# tolm_precompile(target core|gui|widgets|tests)
function(tolm_precompile target kind)
  string(TOUPPER ${kind} kind)
  target_precompile_headers(${target} PRIVATE ${TOLM_PCH_${kind}})
endfunction()
