/*
 * Converts values to and from the 10-byte extended float layout, int64 ten-thousandth amounts to
 * and from that layout, and OLE day counts to and from calendar fields and text. Every encoder
 * builds its bytes with packExtended, and every decoder reads them back with unpack. The amount
 * conversions do their arithmetic in the small U128 helper, so no step goes through a double. On
 * the date side, OleToCivil splits a day count into whole days and rounded milliseconds for
 * civilFromDays, and CivilToOle validates its fields before calling daysFromCivil. The parsers
 * consume a string_view from the front with readNumber, expect and parseTime, and every formatter
 * starts from OleToCivil.
 */
#include "zyn/TableEncoding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qs::zyn {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts the year from March, so January and February belong to the previous year and a leap
    // day falls at the end of it: 2024-02-10 is computed with y = 2023.
    y -= m <= 2;
    // Floor division for negative years: y = -1 gives (-1 - 399) / 400 = -1 rather than 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, 0..365: 1 March gives (153*0 + 2) / 5 + 0 = 0, and 29 February
    // gives (153*11 + 2) / 5 + 28 = 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Day of the 400-year era, 0..146096: 365 days a year plus one every fourth year, minus one
    // every hundredth.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked example for 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, so
    // 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: takes days since 1970-01-01 and writes the calendar year, month
// (1..12) and day.
void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    // Rebases the count so that 0 is 1 March of year 0, the start of era 0 in daysFromCivil.
    z += 719468;
    // Floor division, so negative day counts land in the era before.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days within the era before dividing by 365, which keeps the last day of
    // each 4-, 100- and 400-year cycle in the right year; the result is 0..399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March, 0..11.
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Converts the March-based month back to 1..12.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds one for January and February, which reverses the year shift daysFromCivil makes.
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t kOleEpochFromUnixDays = -25569;  // 1899-12-30
constexpr double kMsPerDay = 86400000.0;

// Only years 1..9999 are accepted. February has 29 days only in leap years: 2000 qualifies, and
// 1900 does not, because it is divisible by 100 but not by 400.
bool validDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads exactly `digits` (or, with `digits` 0, one or more) decimal digits.
bool readNumber(std::string_view& s, int& value, std::size_t minDigits, std::size_t maxDigits) {
    // Consumes up to maxDigits leading digits and stops early at a non-digit, so "12345" with a
    // maximum of 4 reads 1234 and leaves "5".
    std::size_t n = 0;
    value = 0;
    while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9') {
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    // With too few digits, s is left untouched and false is returned; value may still hold the
    // digits that were read.
    if (n < minDigits) return false;
    s.remove_prefix(n);
    return true;
}

// Consumes c only when it is the next character.
bool expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Reads "h:m", an optional ":s" and, after the seconds, an optional ".fraction". Fields that are
// absent keep whatever t already held. Text after the time is left in s for the caller to check.
bool parseTime(std::string_view& s, CivilDateTime& t) {
    if (!readNumber(s, t.hour, 1, 2) || !expect(s, ':') || !readNumber(s, t.minute, 1, 2)) return false;
    if (expect(s, ':')) {
        if (!readNumber(s, t.second, 1, 2)) return false;
        if (expect(s, '.')) {
            const std::size_t before = s.size();
            int fraction = 0;
            // At most three fraction digits are read as milliseconds.
            if (!readNumber(s, fraction, 1, 3)) return false;
            // Scales the fraction by the number of digits read: "5" becomes 500 and "05" becomes
            // 50.
            for (std::size_t k = before - s.size(); k < 3; ++k) fraction *= 10;
            t.millisecond = fraction;
            while (!s.empty() && s.front() >= '0' && s.front() <= '9') s.remove_prefix(1);
        }
    }
    // The digit readers allow values up to 99, so the ranges are enforced here; a value can never
    // be negative because only digits were read.
    return t.hour < 24 && t.minute < 60 && t.second < 60;
}

// Milliseconds since midnight: 06:00 gives 21600000.
double timeFraction(const CivilDateTime& t) {
    return ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
}

}  // namespace

// --- 80-bit extended ----------------------------------------------------------------

namespace {

// Layout: bytes 0..7 hold the 64-bit mantissa, least significant byte first, with its integer bit
// stored explicitly. Bytes 8..9 hold the 15-bit biased exponent, with the sign in the top bit.
Extended80 packExtended(bool negative, std::uint16_t exponent, std::uint64_t mantissa) {
    Extended80 out{};
    for (int k = 0; k < 8; ++k)
        out[static_cast<std::size_t>(k)] = static_cast<unsigned char>(mantissa >> (8 * k));
    const auto se = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent & 0x7FFF));
    out[8] = static_cast<unsigned char>(se & 0xFF);
    out[9] = static_cast<unsigned char>(se >> 8);
    return out;
}

constexpr int kBias = 16383;

}  // namespace

// NaN is written with the top two mantissa bits set and infinity with only the top bit, both with
// the all-ones exponent. Zero keeps its sign.
Extended80 EncodeExtended(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return packExtended(negative, 0x7FFF, 0xC000000000000000ull);
    if (std::isinf(value)) return packExtended(negative, 0x7FFF, 0x8000000000000000ull);
    if (value == 0) return packExtended(negative, 0, 0);
    int exp2 = 0;
    // frexp normalises subnormal doubles too, so m*2^64 always has bit 63 set and holds all 53
    // significant bits exactly.
    const double m = std::frexp(std::fabs(value), &exp2);  // 0.5 <= m < 1
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    // Example: 1.0 gives m = 0.5 and exp2 = 1, so the mantissa is 2^63 and the exponent is the
    // bias itself.
    return packExtended(negative, static_cast<std::uint16_t>(exp2 - 1 + kBias), mantissa);
}

// The magnitude is taken in unsigned arithmetic, so INT64_MIN becomes 2^63. Shifting out the
// leading zeros sets bit 63: for 5, the shift is 61, the mantissa is 5<<61 and the exponent is 2 +
// bias.
Extended80 EncodeExtended(std::int64_t value) {
    if (value == 0) return packExtended(false, 0, 0);
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? (~static_cast<std::uint64_t>(value) + 1) : static_cast<std::uint64_t>(value);
    const int shift = std::countl_zero(magnitude);
    return packExtended(negative, static_cast<std::uint16_t>(63 - shift + kBias), magnitude << shift);
}

namespace {
// Reverses packExtended's byte layout.
void unpack(const unsigned char* b, bool& negative, int& exponent, std::uint64_t& mantissa) {
    mantissa = 0;
    for (int k = 7; k >= 0; --k) mantissa = (mantissa << 8) | b[k];
    const int se = b[8] | (b[9] << 8);
    negative = (se & 0x8000) != 0;
    exponent = se & 0x7FFF;
}
}  // namespace

double DecodeExtended(const unsigned char* bytes) {
    bool negative = false;
    int exponent = 0;
    std::uint64_t mantissa = 0;
    unpack(bytes, negative, exponent, mantissa);
    double magnitude = 0;
    // With the all-ones exponent, the explicit integer bit is ignored: an otherwise empty mantissa
    // means infinity, and anything else means NaN.
    if (exponent == 0x7FFF) {
        magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa != 0) {
        // Denormal extended numbers use exponent 1 - bias for a stored 0.
        const int e = (exponent == 0 ? 1 : exponent) - kBias - 63;
        // The value is mantissa * 2^(exponent - bias - 63). The conversion to double rounds the
        // mantissa to 53 bits, and ldexp then handles any overflow or underflow.
        magnitude = std::ldexp(static_cast<double>(mantissa), e);
    }
    return negative ? -magnitude : magnitude;
}

// Rounds half away from zero on the magnitude, so 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and
// infinities or values too large give the int64 limits.
std::int64_t DecodeExtendedToInt64(const unsigned char* bytes) {
    bool negative = false;
    int exponent = 0;
    std::uint64_t mantissa = 0;
    unpack(bytes, negative, exponent, mantissa);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (exponent == 0x7FFF) {
        if ((mantissa << 1) != 0) return 0;
        return negative ? kMin : kMax;
    }
    const int shift = exponent - kBias - 63;  // value = mantissa * 2^shift
    // With a shift below -64, the value is under 0.5 and rounds to 0; a zero mantissa gives 0
    // whatever the exponent.
    if (mantissa == 0 || shift < -64) return 0;
    std::uint64_t magnitude = 0;
    // Any positive shift is clamped to the limit of the sign.
    if (shift > 0) {
        return negative ? kMin : kMax;
    } else if (shift == -64) {
        magnitude = (mantissa >> 63);  // 0.5 <= value < 1 rounds to 1 when >= .5
    } else {
        // Keeps the integer bits and rounds on the highest bit shifted out. For 2.5 (mantissa
        // 0xA0.., shift -62), mantissa >> 62 gives 2 and bit 61 is set, so the result is 3.
        const int right = -shift;
        // The right > 0 test also keeps the rounding check from shifting by -1.
        magnitude = right == 0 ? mantissa : (mantissa >> right);
        if (right > 0 && ((mantissa >> (right - 1)) & 1) != 0) ++magnitude;  // half away from zero
    }
    if (negative) {
        // Negative results can reach 2^63, which is INT64_MIN; that value is returned as a
        // constant because negating it as int64 would overflow.
        if (magnitude > static_cast<std::uint64_t>(kMax) + 1) return kMin;
        return magnitude == static_cast<std::uint64_t>(kMax) + 1 ? kMin
                                                                 : -static_cast<std::int64_t>(magnitude);
    }
    // Positive results above INT64_MAX are clamped.
    return magnitude > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(magnitude);
}

// --- amounts in ten-thousandths --------------------------------------------------------

namespace {

// Just enough 128-bit arithmetic for amounts: the product of a 64-bit mantissa and 10000,
// and a 64-bit magnitude shifted left, divided by 10000. Portable: no compiler extension.
struct U128 {
    // The value is hi*2^64 + lo.
    std::uint64_t hi = 0, lo = 0;

    // bits == 0 is handled on its own because value >> 64 is undefined.
    static U128 shiftedLeft(std::uint64_t value, int bits) {  // 0 <= bits < 128
        U128 r;
        if (bits == 0) {
            r.lo = value;
        } else if (bits < 64) {
            r.hi = value >> (64 - bits);
            r.lo = value << bits;
        } else {
            r.hi = value << (bits - 64);
        }
        return r;
    }
    // Multiplies the two 32-bit halves of lo separately, so every partial product fits in 64 bits,
    // and l1 carries l0's upper half. hi*factor wraps beyond 128 bits; in this file it is called
    // only with hi zero.
    U128 times(std::uint32_t factor) const {
        const std::uint64_t l0 = (lo & 0xFFFFFFFFu) * factor;
        const std::uint64_t l1 = (lo >> 32) * factor + (l0 >> 32);
        U128 r;
        r.lo = (l0 & 0xFFFFFFFFu) | (l1 << 32);
        r.hi = hi * factor + (l1 >> 32);
        return r;
    }
    // Quotient, rounded half up.
    U128 dividedRounded(std::uint32_t divisor) const {
        // Long division over four 32-bit limbs, most significant first. The remainder stays below
        // the divisor, so (remainder << 32) | limb fits in 64 bits and each quotient limb fits in
        // 32.
        std::uint32_t limbs[4] = {static_cast<std::uint32_t>(hi >> 32), static_cast<std::uint32_t>(hi),
                                  static_cast<std::uint32_t>(lo >> 32), static_cast<std::uint32_t>(lo)};
        std::uint64_t remainder = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t part = (remainder << 32) | limb;
            limb = static_cast<std::uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        U128 r{(static_cast<std::uint64_t>(limbs[0]) << 32) | limbs[1],
               (static_cast<std::uint64_t>(limbs[2]) << 32) | limbs[3]};
        // Rounds half up: the quotient is increased when the remainder is at least half the
        // divisor.
        if (remainder * 2 >= divisor) r = r.plusOne();
        return r;
    }
    // Shifted right, rounded half up; bits >= 0.
    U128 shiftedRightRounded(int bits) const {
        // A zero shift returns at once, which also keeps the lo >> bits, hi << (64 - bits) path
        // from shifting by 64.
        if (bits == 0) return *this;
        // At exactly 128 bits, the result is 0 or 1 depending on bit 127; beyond 128, it is 0.
        if (bits > 128) return {};
        // The highest bit shifted out decides the rounding.
        const bool half = bit(bits - 1);
        U128 r;
        if (bits >= 64) {
            r.lo = bits == 128 ? 0 : hi >> (bits - 64);
        } else {
            r.lo = (lo >> bits) | (hi << (64 - bits));
            r.hi = hi >> bits;
        }
        return half ? r.plusOne() : r;
    }
    bool bit(int n) const { return n < 64 ? ((lo >> n) & 1) != 0 : ((hi >> (n - 64)) & 1) != 0; }
    // Adds one, carrying into hi when lo wraps.
    U128 plusOne() const { return {lo == ~std::uint64_t{0} ? hi + 1 : hi, lo + 1}; }
};

constexpr std::uint32_t kScale = 10000;
// The magnitude of INT64_MIN, the largest magnitude either amount function handles.
constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;

}  // namespace

// Computes round(magnitude * 2^shift / 10000) with the shift chosen so the quotient has exactly 64
// bits; the exponent is then 63 - shift + bias. Zero becomes positive zero.
Extended80 EncodeScaledAmount(std::int64_t scaled) {
    if (scaled == 0) return packExtended(false, 0, 0);
    const bool negative = scaled < 0;
    const std::uint64_t magnitude =
        negative ? (~static_cast<std::uint64_t>(scaled) + 1) : static_cast<std::uint64_t>(scaled);
    // The amount is magnitude / 10000 = mantissa * 2^-shift with the mantissa's top bit set;
    // 64 bits of mantissa hold it to within half a unit in the last place.
    const int width = 64 - std::countl_zero(magnitude);
    // The magnitude lies in [2^(width-1), 2^width), so the shifted value lies in [2^77, 2^78) and
    // always fits in 128 bits. Dividing by 10000 leaves a quotient between 2^63 and 2^65, which
    // the loops below then narrow to exactly 64 bits.
    int shift = 64 + 14 - width;  // 2^13 < 10000 < 2^14
    // Example: scaled 10000 (amount 1) has width 14 and shift 64. The quotient is 2^64, so the
    // loop drops the shift to 63 and gets 2^63, which is 1.0.
    U128 mantissa = U128::shiftedLeft(magnitude, shift).dividedRounded(kScale);
    while (mantissa.hi != 0) {
        --shift;
        mantissa = U128::shiftedLeft(magnitude, shift).dividedRounded(kScale);
    }
    // Lowers the quotient the other way until bit 63 is set.
    while ((mantissa.lo >> 63) == 0) {
        ++shift;
        mantissa = U128::shiftedLeft(magnitude, shift).dividedRounded(kScale);
    }
    // Rounding can give exactly 2^64 after the shift was raised; 2^63 with one less shift is the
    // same value.
    if (mantissa.hi != 0) {  // rounding carried into a 65th bit
        --shift;
        mantissa = {0, kTwoTo63};
    }
    return packExtended(negative, static_cast<std::uint16_t>(63 - shift + kBias), mantissa.lo);
}

// Multiplies the mantissa by 10000 exactly in 128 bits and then applies the binary exponent, so
// there is only one rounding (half up, on the magnitude). For 1.0, the shift is -63 and (2^63 *
// 10000) >> 63 gives 10000.
std::int64_t DecodeScaledAmount(const unsigned char* bytes) {
    bool negative = false;
    int exponent = 0;
    std::uint64_t mantissa = 0;
    unpack(bytes, negative, exponent, mantissa);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (exponent == 0x7FFF) {
        if ((mantissa << 1) != 0) return 0;
        return negative ? kMin : kMax;
    }
    if (mantissa == 0) return 0;
    // amount * 10000 = mantissa * 10000 * 2^shift, worked out exactly before rounding once.
    const int shift = (exponent == 0 ? 1 : exponent) - kBias - 63;
    const U128 product = U128{0, mantissa}.times(kScale);
    U128 magnitude;
    if (shift >= 0) {
        // A left shift overflows once the product needs more than 63 - shift bits, so such values
        // clamp to the limit of the sign.
        if (shift > 63 || product.hi != 0 || (product.lo >> (63 - shift)) != 0) return negative ? kMin : kMax;
        magnitude.lo = product.lo << shift;
    } else {
        magnitude = product.shiftedRightRounded(-shift);
    }
    // Magnitudes up to 2^63 fit one sign or the other; anything larger clamps.
    if (magnitude.hi != 0 || magnitude.lo > kTwoTo63) return negative ? kMin : kMax;
    // 2^63 is INT64_MIN when negative; as a positive value it is clamped to INT64_MAX.
    if (negative) return magnitude.lo == kTwoTo63 ? kMin : -static_cast<std::int64_t>(magnitude.lo);
    return magnitude.lo == kTwoTo63 ? kMax : static_cast<std::int64_t>(magnitude.lo);
}

// --- OLE dates ----------------------------------------------------------------------

CivilDateTime OleToCivil(double days) {
    // Non-finite input, or input beyond 3.0e6 days in either direction, returns the default
    // fields: 1899-12-30 00:00.
    CivilDateTime out;
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return out;
    // The magnitude of the fraction is the time of day whatever the sign. For -1.25, whole is -1
    // and ms = 0.25 * 86400000 = 21600000, which is 06:00 on 1899-12-29.
    double whole = std::trunc(days);
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * kMsPerDay));
    // Rounding to the millisecond can reach a full day (0.99999999999 gives 86400000); that day is
    // carried into whole, away from zero.
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
        ms -= static_cast<std::int64_t>(kMsPerDay);
        whole += days < 0 ? -1 : 1;
    }
    // Adds the epoch offset, which turns OLE days into days since 1970-01-01.
    civilFromDays(static_cast<std::int64_t>(whole) + kOleEpochFromUnixDays, out.year, out.month, out.day);
    out.hour = static_cast<int>(ms / 3600000);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.millisecond = static_cast<int>(ms % 1000);
    return out;
}

// Rejects invalid dates and out-of-range time fields. For negative day counts, the time fraction
// is subtracted, matching OleToCivil: 1899-12-29 06:00 gives -1 - 0.25 = -1.25. Day 0 takes the
// positive branch.
std::optional<double> CivilToOle(const CivilDateTime& c) {
    if (!validDate(c.year, c.month, c.day)) return std::nullopt;
    if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59 ||
        c.millisecond < 0 || c.millisecond > 999)
        return std::nullopt;
    const auto day = static_cast<double>(
        daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) -
        kOleEpochFromUnixDays);
    const double fraction = timeFraction(c) / kMsPerDay;
    return day >= 0 ? day + fraction : day - fraction;
}

// Day first. Input OleToCivil rejects prints as 30/12/1899.
std::string FormatOleDate(double days) {
    const auto c = OleToCivil(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
    return buf;
}

// Milliseconds are shown only when nonzero; the second snprintf overwrites the first.
std::string FormatOleTime(double days) {
    const auto c = OleToCivil(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    if (c.millisecond != 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", c.hour, c.minute, c.second, c.millisecond);
    return buf;
}

std::string FormatOleDateTime(double days) {
    const auto c = OleToCivil(days);
    // At midnight, only the date is shown.
    if (c.hour == 0 && c.minute == 0 && c.second == 0 && c.millisecond == 0) return FormatOleDate(days);
    return FormatOleDate(days) + " " + FormatOleTime(days);
}

// Trims spaces only. A '/' anywhere selects the date-first form: day/month/year, each field 1, 1
// or 1..4 digits. The year is used as written, so "5/3/24" is year 24.
std::optional<double> ParseOleDateTime(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    CivilDateTime c;
    bool hasDate = false;
    if (s.find('/') != std::string_view::npos) {
        if (!readNumber(s, c.day, 1, 2) || !expect(s, '/') || !readNumber(s, c.month, 1, 2) ||
            !expect(s, '/') || !readNumber(s, c.year, 1, 4))
            return std::nullopt;
        hasDate = true;
        // A date alone converts at midnight. Otherwise exactly one space must separate it from the
        // time.
        if (s.empty()) return CivilToOle(c);
        if (!expect(s, ' ')) return std::nullopt;
    }
    // The whole remaining text must be the time.
    if (!parseTime(s, c) || !s.empty()) return std::nullopt;
    if (hasDate) return CivilToOle(c);
    // A time without a date is the fraction of day 0: "12:00" gives 0.5.
    return timeFraction(c) / kMsPerDay;
}

// A colon at index 2 selects the time-only form, which therefore needs a two-digit hour. Otherwise
// the date must be exactly yyyy-mm-dd.
std::optional<double> ParseIsoDateTime(std::string_view s) {
    CivilDateTime c;
    if (s.size() >= 5 && s[2] == ':') {
        if (!parseTime(s, c) || !s.empty()) return std::nullopt;
        return timeFraction(c) / kMsPerDay;
    }
    if (!readNumber(s, c.year, 4, 4) || !expect(s, '-') || !readNumber(s, c.month, 2, 2) || !expect(s, '-') ||
        !readNumber(s, c.day, 2, 2))
        return std::nullopt;
    if (!s.empty()) {
        if (s.front() != 'T' && s.front() != ' ') return std::nullopt;
        s.remove_prefix(1);
        // The time follows a 'T' or a space. parseTime also accepts a one-digit hour and up to
        // three fraction digits.
        if (!parseTime(s, c)) return std::nullopt;
        // Only a bare trailing "Z" is accepted and then ignored; any other offset is rejected.
        if (s == "Z") s.remove_prefix(1);
        if (!s.empty()) return std::nullopt;
    }
    return CivilToOle(c);
}

// Always writes the 'T' and the time, midnight included, and adds milliseconds only when they are
// nonzero.
std::string FormatIsoDateTime(double days) {
    const auto c = OleToCivil(days);
    char buf[48];
    if (c.millisecond != 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour,
                      c.minute, c.second, c.millisecond);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                      c.minute, c.second);
    return buf;
}

}  // namespace qs::zyn
