/*
 * Refills the box with `items`, selects the exact, case-sensitive match of `current` (no selection
 * when none matches), then puts `current` in the edit text.
 */
#include "discovery/ui/ComboChoices.h"

#include <QComboBox>

namespace qs::discovery::ui {

void fillChoices(QComboBox* box, const std::vector<std::string>& items, const std::string& current) {
    box->clear();
    for (const std::string& item : items) box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(
        box->findText(QString::fromStdString(current), Qt::MatchExactly | Qt::MatchCaseSensitive));
    box->setEditText(QString::fromStdString(current));
}

}  // namespace qs::discovery::ui
