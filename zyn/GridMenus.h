#pragma once
// What a grid's header and footer menus show for a column: the rules of which items are
// visible, checked and enabled, apart from the menus themselves.

#include "zyn/GridLayout.h"
#include "zyn/GridSummary.h"
#include "zyn/MemTable.h"

namespace qs::zyn {

enum class ColumnAlignment : int { Left = 0, Right = 1, Center = 2 };

struct HeaderMenuContext {
    bool loadsAllRecords = true;  // the grid holds every record, so it can sort and group them
    bool sortsAutomatically = true;
    bool columnGroupable = true;
    bool groupPanelShown = false;
    bool headerShown = true;
    bool layoutStored = false;
    bool columnSelectorOpen = false;
    ColumnSort sort = ColumnSort::None;
    ColumnAlignment alignment = ColumnAlignment::Left;
};

struct HeaderMenuState {
    bool sortVisible = false;
    bool ascendingChecked = false;
    bool descendingChecked = false;
    bool groupByVisible = false;
    bool columnSelectorVisible = false;
    bool columnSelectorChecked = false;
    bool revertVisible = false;
    ColumnAlignment alignmentChecked = ColumnAlignment::Left;
    // "&Remove This Column", "&Alignment", "Best &Fit" and "Best Fit (All Columns)" are always shown.
};

HeaderMenuState HeaderMenuStateFor(const HeaderMenuContext& context);

struct FooterMenuState {
    SummaryType checked = SummaryType::None;
    bool sumEnabled = true;
    bool minimumEnabled = true;
    bool maximumEnabled = true;
    bool averageEnabled = true;
    // "Count" and "None" are always enabled.
};

FooterMenuState FooterMenuStateFor(SummaryType current, FieldType fieldType);

}  // namespace qs::zyn
