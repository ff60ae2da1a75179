#pragma once
// "Fetch with Scan Dates" (also shown as "Update with Scan Dates"): the date before which a
// machine's scan counts as too old. Dates after today cannot be chosen.

#include <QDate>
#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "discovery/EnumTreeList.h"

namespace Ui {
class FetchFromDateDialog;
}

namespace qs::discovery::ui {

// Whole days of an OLE date (days since 30 December 1899) and back.
QDate DateOfOleDate(double oleDate);
double OleDateOfDate(const QDate& date);

class FetchFromDateDialog : public QDialog {
    Q_OBJECT
public:
    FetchFromDateDialog(const std::string& caption, const ScanDatesRange& range, QWidget* parent = nullptr);
    ~FetchFromDateDialog() override;

    // Shows the dialog modally. Answers the chosen date as an OLE date for OK, nothing for
    // Cancel / Esc; what a ScanView answers to askScanDate.
    static std::optional<double> ask(QWidget* parent, const std::string& caption,
                                     const ScanDatesRange& range);

    double chosenDate() const;

private:
    std::unique_ptr<Ui::FetchFromDateDialog> ui_;
};

}  // namespace qs::discovery::ui
