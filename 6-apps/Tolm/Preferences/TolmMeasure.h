#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The width of the text column, stored as its raw value under "tolm.measure" (default normal).
// Editor, reading view and the entry into focus mode all derive the column from here.
struct TolmMeasure
{
    enum Value { narrow, normal, wide, full };
    Value value = normal;

    constexpr TolmMeasure(Value v = normal) : value(v) {}

    static inline const QString defaultsKey = QStringLiteral("tolm.measure");
    static constexpr double focusWidthLimit = 9952;

    static std::optional<TolmMeasure> fromRaw(QStringView raw); // exact, case-sensitive
    static QList<TolmMeasure> allCases();
    QString rawValue() const;

    // The nominal line length in characters; none for full.
    std::optional<int> lineLength() const;
    // W = widthFactor × (N ÷ 68) × (size ÷ 15) × 512 points, rounded half away from zero; none
    // for full.
    std::optional<double> nominalWidth(double widthFactor, double size) const;
    // The column of a view `viewWidth` wide (editor: its visible width; reading view: its frame):
    // the smaller of the available width (viewWidth − 48, at least 120) and W.
    double columnWidth(double viewWidth, double widthFactor, double size) const;
    // The editor's horizontal inset that centres `column` in `viewWidth`: at least 24.
    static double horizontalInset(double viewWidth, double column);
    // The column handed to the window fit when focus mode starts: W, at most 9952 (9952 for full).
    double focusColumnWidth(double widthFactor, double size) const;

    friend bool operator==(TolmMeasure a, TolmMeasure b) { return a.value == b.value; }
};
