/*
 * Keeps the settings store behind a static pointer that is never deleted, so destructors running
 * at exit can still use it.
 */
#include "VarneNotes/Vault/VarneSettings.h"

#include "Platform/UserDefaults.h"

UserDefaults &VarneSettings::defaults()
{
    static UserDefaults *const store = new UserDefaults(QString::fromUtf16(domain));
    return *store;
}
