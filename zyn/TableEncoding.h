#pragma once
// Byte-level conversions the table files need beyond text encodings (platform/formats/TextEncoding.h):
// 80-bit extended floats and OLE automation dates.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs::zyn {

using Extended80 = std::array<unsigned char, 10>;
Extended80 EncodeExtended(double value);
Extended80 EncodeExtended(std::int64_t value);  // exact: the mantissa has 64 bits
double DecodeExtended(const unsigned char* bytes);
// Rounds to the nearest integer; out-of-range values are clamped, NaN gives 0.
std::int64_t DecodeExtendedToInt64(const unsigned char* bytes);

// Currency and BCD amounts: the amount scaled / 10000 as the nearest extended value, and back
// (rounded to the nearest ten-thousandth, clamped to the int64 range, NaN gives 0). Worked out
// in integers, so every scaled value comes back as it went in.
Extended80 EncodeScaledAmount(std::int64_t scaled);
std::int64_t DecodeScaledAmount(const unsigned char* bytes);

// OLE automation days: day 0 is 30 December 1899, the time of day is the fraction
// (for days before it too: -1.25 is 29 December 1899, 06:00).
struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};
CivilDateTime OleToCivil(double days);
std::optional<double> CivilToOle(const CivilDateTime& civil);  // nothing for impossible dates

// "dd/mm/yyyy", "hh:nn:ss" and "dd/mm/yyyy hh:nn:ss" (time left out at midnight).
std::string FormatOleDate(double days);
std::string FormatOleTime(double days);
std::string FormatOleDateTime(double days);
// Accepts "dd/mm/yyyy", "hh:nn[:ss[.zzz]]" and the two joined by a space.
std::optional<double> ParseOleDateTime(std::string_view text);
// ISO 8601: "yyyy-mm-dd", "yyyy-mm-ddThh:mm[:ss[.fff]]" (a space instead of T is accepted), "hh:mm[:ss]".
std::optional<double> ParseIsoDateTime(std::string_view text);
std::string FormatIsoDateTime(double days);

}  // namespace qs::zyn
