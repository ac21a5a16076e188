#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The fixed web addresses the notes product's windows open.
namespace VarneLinks {
inline constexpr bool isOnAppStore = false;

QString site();
QString help();
QString privacy();
QString terms();
QString complaints();
QString donate();
QString review();
QString tolmSite();
QString dunmoSite();
// Donations are offered outside the store edition only.
inline bool showsDonateLink() { return !isOnAppStore; }
} // namespace VarneLinks

// Names of the notifications the notes product's windows send one another.
namespace VarneNotificationNames {
QString varneShowCanvasShortcuts();
QString varneGoToDate();
QString varneCanvasZoom();
} // namespace VarneNotificationNames

// What a "VarneCanvasZoom" notification asks a board view to do.
class CanvasZoomCommand
{
public:
    enum Case : quint8 { zoomIn, zoomOut, actualSize, zoomToFit };
    constexpr CanvasZoomCommand(Case c) : m_case(c) {}
    constexpr operator Case() const { return m_case; }
    // Exactly the four raw values, letter case included.
    static std::optional<CanvasZoomCommand> fromRaw(QStringView raw);
    QString rawValue() const;

private:
    Case m_case;
};

size_t qHash(CanvasZoomCommand command, size_t seed = 0);
