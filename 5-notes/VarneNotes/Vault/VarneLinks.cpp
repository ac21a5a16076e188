/*
 * Supplies the fixed web addresses and notification names as strings, and converts board zoom
 * commands to and from their raw text.
 */
#include "VarneNotes/Vault/VarneLinks.h"

#include <QHashFunctions>

namespace VarneLinks {
QString site() { return u"https://quiv.app/varne"_qs; }
QString help() { return u"https://quiv.app/varne/help"_qs; }
QString privacy() { return u"https://quiv.app/privacy"_qs; }
QString terms() { return u"https://quiv.app/terms"_qs; }
QString complaints() { return u"https://quiv.app/complaints"_qs; }
QString donate() { return u"https://quiv.app/donate"_qs; }
QString review() { return u"https://quiv.app/varne/review"_qs; }
QString tolmSite() { return u"https://quiv.app/tolm"_qs; }
QString dunmoSite() { return u"https://quiv.app/dunmo"_qs; }
} // namespace VarneLinks

namespace VarneNotificationNames {
QString varneShowCanvasShortcuts() { return u"VarneShowCanvasShortcuts"_qs; }
QString varneGoToDate() { return u"VarneGoToDate"_qs; }
QString varneCanvasZoom() { return u"VarneCanvasZoom"_qs; }
} // namespace VarneNotificationNames

std::optional<CanvasZoomCommand> CanvasZoomCommand::fromRaw(QStringView raw)
{
    // Looking the text up through rawValue() keeps both directions in step. A new command needs an
    // entry in this list as well as in the switch below, or its text would not be recognised.
    for (Case c : {zoomIn, zoomOut, actualSize, zoomToFit}) {
        if (CanvasZoomCommand(c).rawValue() == raw)
            return CanvasZoomCommand(c);
    }
    return std::nullopt;
}

QString CanvasZoomCommand::rawValue() const
{
    switch (m_case) {
    case zoomIn: return u"zoomIn"_qs;
    case zoomOut: return u"zoomOut"_qs;
    case actualSize: return u"actualSize"_qs;
    case zoomToFit: return u"zoomToFit"_qs;
    }
    // Reached only by a value outside the four cases.
    return {};
}

size_t qHash(CanvasZoomCommand command, size_t seed)
{
    // Hashes the raw text, so equal commands get equal hashes for the same seed.
    return qHash(command.rawValue(), seed);
}
