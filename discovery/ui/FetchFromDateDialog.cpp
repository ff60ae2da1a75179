/*
 * Converts between OLE dates and QDate and runs a modal date picker bounded by a ScanDatesRange.
 * The constructor sets the picker's latest allowed date and its starting date from the range. ask
 * answers the picked day as an OLE date, or nothing when the dialog is rejected.
 */
#include "discovery/ui/FetchFromDateDialog.h"

#include <QLocale>
#include <QPushButton>
#include <cmath>

#include "ui_FetchFromDateDialog.h"

namespace qs::discovery::ui {

namespace {
const QDate kOleEpoch(1899, 12, 30);
}

QDate DateOfOleDate(double oleDate) {
    // Floor keeps whole days only: 2.75 gives 2, which is 1 January 1900, and -0.5 gives -1, which
    // is 29 December 1899.
    return kOleEpoch.addDays(static_cast<qint64>(std::floor(oleDate)));
}

double OleDateOfDate(const QDate& date) {
    // Answers a whole number of days, so a round trip through DateOfOleDate drops the time of day:
    // 2.75 comes back as 2.0.
    return static_cast<double>(kOleEpoch.daysTo(date));
}

FetchFromDateDialog::FetchFromDateDialog(const std::string& caption, const ScanDatesRange& range,
                                         QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FetchFromDateDialog>()) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromStdString(caption));
    ui_->dtpScanDate->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    ui_->dtpScanDate->setMaximumDate(DateOfOleDate(range.latest));
    ui_->dtpScanDate->setDate(DateOfOleDate(range.initial));
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui_->dtpScanDate->setFocus(Qt::OtherFocusReason);
}

FetchFromDateDialog::~FetchFromDateDialog() = default;

std::optional<double> FetchFromDateDialog::ask(QWidget* parent, const std::string& caption,
                                               const ScanDatesRange& range) {
    FetchFromDateDialog dialog(caption, range, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosenDate();
}

double FetchFromDateDialog::chosenDate() const {
    return OleDateOfDate(ui_->dtpScanDate->date());
}

}  // namespace qs::discovery::ui
