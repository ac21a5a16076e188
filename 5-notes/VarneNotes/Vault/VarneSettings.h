#pragma once

class UserDefaults;

// The notes library's settings: one store, the "varne" domain ($XDG_CONFIG_HOME/varne/
// defaults.json), shared by every part of the library and by the varne program, apart from
// the application's own settings ("tolm").
namespace VarneSettings {
inline constexpr const char16_t *domain = u"varne";
// The store, made on first use and never destroyed.
UserDefaults &defaults();
} // namespace VarneSettings
