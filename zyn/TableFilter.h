#pragma once
// A table's filter applied: the expression a grid builds from its criteria (zyn/GridFilter.h)
// read back and evaluated against records. It understands what BuildFilterText writes:
// comparisons (=, <, >, <=, >=) of fields and values, "Is Null", NOT, AND/OR and parentheses,
// and a function call around a field or a value as the upper-case function.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/GridFilter.h"
#include "zyn/MemTable.h"

namespace qs::zyn {

struct FilterField {
    std::size_t slot = 0;  // the caller's number for the field, handed back to read its value
    FieldType type = FieldType::String;
};

class FilterExpression {
public:
    // Answers the field a name stands for, nothing for an unknown name.
    using FieldResolver = std::function<std::optional<FilterField>(std::string_view name)>;
    // A field's value in the form its type keeps (MemTable's FieldValue).
    using ValueReader = std::function<FieldValue(std::size_t slot)>;

    // Throws TableError naming the position when the text cannot be read or names an unknown
    // field. An empty text matches every record.
    FilterExpression(std::string_view text, const FieldResolver& resolve);
    ~FilterExpression();
    FilterExpression(FilterExpression&&) noexcept;
    FilterExpression& operator=(FilterExpression&&) noexcept;

    // Texts compare without case where the expression asks for it, and everywhere when
    // `caseInsensitive`. A comparison with a null value is false.
    bool matches(const ValueReader& valueOf, bool caseInsensitive) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

// Sets the table's filter: the text, the case option, and filtering on exactly when the text
// is not empty.
void ApplyTableFilter(MemTable& table, std::string text, bool caseInsensitive);

// Whether the records of a table pass its filter; every record does while filtering is off.
class TableFilterEvaluator {
public:
    // Throws TableError when the table's filter text cannot be read.
    explicit TableFilterEvaluator(const MemTable& table);
    bool matches(std::size_t row) const;
    std::vector<std::size_t> matchingRows() const;

private:
    const MemTable& table_;
    std::optional<FilterExpression> expression_;
    bool caseInsensitive_ = false;
};

// What follows a change of a grid's criteria: the text built with the case-insensitive flag,
// told to `filterChanged`; with the automatic table filter and a table, the table's filter set
// from it; then `afterFilterChanged` told the criteria's display text.
struct GridFilterEvents {
    std::function<void(const std::string& filterText)> filterChanged;
    std::function<void(const std::string& displayText)> afterFilterChanged;
};
struct GridFilterOptions {
    bool autoTableFilter = true;
    bool caseInsensitive = true;
};
std::string ApplyGridFilter(const FilterCriteria& criteria, MemTable* table, const GridFilterOptions& options,
                            const FilterTextHooks& hooks = {}, const GridFilterEvents& events = {});
// The criteria as a person reads them: the filter text without the upper-case function.
std::string FilterDisplayText(const FilterCriteria& criteria);

}  // namespace qs::zyn
