#pragma once
// The filter criteria of a data grid (conditions and nested AND/OR lists, each of which may be
// negated), the table filter text they are turned into, and the form the criteria are kept in
// a grid layout's "Filter" value.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qs::zyn {

enum class FilterOperator : std::uint8_t { IsNull, Equal, Greater, Less, GreaterOrEqual, LessOrEqual };
// "Is Null", "=", ">", "<", ">=", "<=".
const char* FilterOperatorText(FilterOperator op);

// A date and time as OLE automation days, as the tables keep it.
struct FilterDateTime {
    double days = 0;
    bool operator==(const FilterDateTime&) const = default;
};

// Texts are UTF-8. Integers and doubles are the "anything else" of the filter text: written
// unquoted in their standard form.
using FilterValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, FilterDateTime>;

struct FilterCondition {
    std::string field;
    FilterOperator op = FilterOperator::Equal;
    FilterValue value;
    bool negated = false;
    bool operator==(const FilterCondition&) const = default;
};

enum class FilterJoin : std::uint8_t { And, Or };

struct FilterEntry;

struct FilterCriteria {
    FilterJoin join = FilterJoin::And;
    bool negated = false;
    std::vector<FilterEntry> entries;

    bool empty() const { return entries.empty(); }
};

struct FilterEntry {
    std::variant<FilterCondition, FilterCriteria> item;
};

bool operator==(const FilterCriteria& a, const FilterCriteria& b);
bool operator==(const FilterEntry& a, const FilterEntry& b);

// Windows may name the upper-case function and write date-time values their own way.
struct FilterTextHooks {
    std::function<std::string()> caseInsensitiveFunc;       // default "UPPER"
    std::function<std::string(double days)> dateTimeValue;  // default the quoted standard text
};

// The table filter text of the criteria; with `caseInsensitive` text comparisons are wrapped in
// the upper-case function on both sides. Empty criteria give an empty text.
std::string BuildFilterText(const FilterCriteria& criteria, bool caseInsensitive,
                            const FilterTextHooks& hooks = {});

// The "Filter" value of a layout: a version byte and the tree. A value of another version or
// one that does not read to its end gives nothing: a layout from another build is then shown
// unfiltered instead of failing.
std::vector<std::uint8_t> SerializeFilter(const FilterCriteria& criteria);
std::optional<FilterCriteria> DeserializeFilter(std::span<const std::uint8_t> data);

}  // namespace qs::zyn
