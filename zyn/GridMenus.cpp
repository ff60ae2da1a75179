/*
 * Derives a column's header and footer menu item states from its context and field type, with each
 * state computed directly from the inputs and nothing kept between calls.
 */
#include "zyn/GridMenus.h"

namespace qs::zyn {

HeaderMenuState HeaderMenuStateFor(const HeaderMenuContext& context) {
    HeaderMenuState state;
    // Sort items require every record to be loaded as well as automatic sorting.
    state.sortVisible = context.loadsAllRecords && context.sortsAutomatically;
    state.ascendingChecked = context.sort == ColumnSort::Ascending;
    state.descendingChecked = context.sort == ColumnSort::Descending;
    state.groupByVisible = context.loadsAllRecords && context.columnGroupable && context.groupPanelShown;
    state.columnSelectorVisible = context.headerShown;
    state.columnSelectorChecked = context.columnSelectorOpen;
    // Revert appears only together with the column selector and only when a layout is stored.
    state.revertVisible = state.columnSelectorVisible && context.layoutStored;
    state.alignmentChecked = context.alignment;
    return state;
}

FooterMenuState FooterMenuStateFor(SummaryType current, FieldType fieldType) {
    FooterMenuState state;
    state.checked = current;
    // For a date field, Minimum and Maximum are enabled but Sum and Average are not.
    state.sumEnabled = SummaryAllowed(SummaryType::Sum, fieldType);
    state.minimumEnabled = SummaryAllowed(SummaryType::Minimum, fieldType);
    state.maximumEnabled = SummaryAllowed(SummaryType::Maximum, fieldType);
    state.averageEnabled = SummaryAllowed(SummaryType::Average, fieldType);
    return state;
}

}  // namespace qs::zyn
