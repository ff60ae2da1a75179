/*
 * Decides which footer summaries a field type allows and accumulates a column's values into one
 * summary. add skips nulls, counts every other value, adds integers and doubles to a running
 * double sum, and tracks the minimum and maximum with lessThan. result then returns the figure
 * that matches the accumulator's summary type.
 */
#include "zyn/GridSummary.h"

#include <optional>
#include <variant>

namespace qs::zyn {

namespace {

bool isNumericType(FieldType type) {
    switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
        case FieldType::AutoInc:
            return true;
        default:
            return false;
    }
}

// Numbers and booleans as their number; anything else orders as text.
bool lessThan(const FieldValue& a, const FieldValue& b) {
    const auto number = [](const FieldValue& v) -> std::optional<double> {
        if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&v)) return *d;
        return std::nullopt;
    };
    const auto na = number(a);
    const auto nb = number(b);
    if (na && nb) return *na < *nb;
    // When either side is not a number, the variant's own ordering applies, which compares
    // alternative indexes first and values only when the alternatives are the same.
    return a < b;
}

}  // namespace

bool SummaryAllowed(SummaryType summary, FieldType type) {
    switch (summary) {
        case SummaryType::None:
        case SummaryType::Count:
            return true;
        case SummaryType::Sum:
        case SummaryType::Average:
            return isNumericType(type);
        case SummaryType::Minimum:
        case SummaryType::Maximum:
            // Date-time fields can be ordered but not added, so they allow Minimum and Maximum
            // only.
            return isNumericType(type) || IsDateTimeType(type);
    }
    return false;
}

void SummaryAccumulator::add(const FieldValue& value) {
    // Nulls are neither counted nor summed, so Count and Average cover non-null values only.
    if (std::holds_alternative<std::monostate>(value)) return;
    ++count_;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        sum_ += static_cast<double>(*i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sum_ += *d;
        // A single double makes the whole Sum a double.
        integral_ = false;
    }
    // The first value seeds both extremes, so a default-valued minimum_ is never compared.
    if (count_ == 1 || lessThan(value, minimum_)) minimum_ = value;
    if (count_ == 1 || lessThan(maximum_, value)) maximum_ = value;
}

FieldValue SummaryAccumulator::result() const {
    switch (type_) {
        case SummaryType::None:
            return {};
        case SummaryType::Count:
            return count_;
        case SummaryType::Sum:
            // An all-integer sum comes back as an integer: 2 and 3 give int64 5, not 5.0.
            if (integral_) return static_cast<std::int64_t>(sum_);
            return sum_;
        case SummaryType::Average:
            // With no values, Average is null rather than a division by zero.
            if (count_ == 0) return {};
            return sum_ / static_cast<double>(count_);
        case SummaryType::Minimum:
            return minimum_;
        case SummaryType::Maximum:
            return maximum_;
    }
    return {};
}

}  // namespace qs::zyn
