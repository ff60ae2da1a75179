#pragma once
// The provider and domain boxes of the scan and add dialogs: the known names to pick from, with
// the preset one typed in (it may be a name the list does not hold yet).

#include <string>
#include <vector>

class QComboBox;

namespace qs::discovery::ui {

void fillChoices(QComboBox* box, const std::vector<std::string>& items, const std::string& current);

}  // namespace qs::discovery::ui
