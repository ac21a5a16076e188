#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Numbers in diagram text and labels, never in the user's locale.
namespace MermaidNumber {

// The whole text read as a floating-point number by the C library's rules in the C locale
// (decimal or hexadecimal, exponents, "inf", "nan"); none when any of it is left unread.
std::optional<double> read(QStringView text);

// The value as "%g" writes it in the C locale ("0.5", "1e+10", "inf").
QString general(double value);

} // namespace MermaidNumber
