#pragma once
// The summaries a grid shows under a column (the summary footer) and under each group (group
// footers): which kinds a field's type allows and their values.

#include <cstdint>
#include <string>

#include "zyn/MemTable.h"

namespace qs::zyn {

// Numbered as the footer menu's items are tagged.
enum class SummaryType : int { None = 0, Sum = 1, Minimum = 2, Maximum = 3, Count = 4, Average = 5 };

// "Summary" and "Average" need numbers, "Minimum" and "Maximum" numbers or dates and times;
// "Count" and "None" suit every field.
bool SummaryAllowed(SummaryType summary, FieldType type);

// Collects the values of one column (of the whole grid or of one group). Nulls are left out
// of every kind; Minimum and Maximum compare numbers, or texts when the column holds texts.
class SummaryAccumulator {
public:
    explicit SummaryAccumulator(SummaryType type) : type_(type) {}
    void add(const FieldValue& value);
    // Null when there is nothing to show (None, or no value for Minimum/Maximum/Average).
    FieldValue result() const;
    SummaryType type() const { return type_; }

private:
    SummaryType type_;
    std::int64_t count_ = 0;
    double sum_ = 0;
    bool integral_ = true;
    FieldValue minimum_;
    FieldValue maximum_;
};

}  // namespace qs::zyn
