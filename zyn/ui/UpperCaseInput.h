#pragma once
// A text field that takes what is typed in upper case (domain and workgroup names), keeping the
// cursor where it was, so typing in the middle of the text goes on at the same place.

class QLineEdit;

namespace qs::zyn::ui {

void keepUpperCase(QLineEdit* edit);

}  // namespace qs::zyn::ui
