#pragma once
// "Alternate Credentials": the list of one user name and password per domain or workgroup,
// edited through the add/edit dialog. Every change acts on the list at once (the next
// connection uses it); only OK writes the file. The grid never shows a password: its column
// shows a fixed mask that tells neither the password nor its length.

#include <QAbstractTableModel>
#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "zyn/AlternateCredentials.h"

class QMenu;

namespace Ui {
class AlternateCredentialsWindow;
}

namespace qs::zyn::ui {

// tbAltCredentials for a grid: "Domain/Workgroup", "Username", Password, Description. Only the
// description can be edited in place.
class AltCredentialsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr const char* kPasswordMask = "********";

    explicit AltCredentialsModel(AlternateCredentials& credentials, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // After the list changed under the model.
    void reload();

private:
    AlternateCredentials& credentials_;
};

class AlternateCredentialsWindow : public QDialog {
    Q_OBJECT
public:
    // `fileName` is the credentials file OK writes ("AlternateCredentials.acr" in the data folder).
    AlternateCredentialsWindow(AlternateCredentials& credentials, std::string fileName,
                               QWidget* parent = nullptr);
    ~AlternateCredentialsWindow() override;

    // Settings > "&Alternate Credentials" and the connection-status dialog's "Click here..."
    // button: shows the window modally on the first row. Answers whether it closed with OK
    // (the file was then written, or its failure told).
    static bool open(QWidget* parent, AlternateCredentials& credentials, const std::string& fileName);

    // The row the grid's cursor is on, if any.
    std::optional<std::size_t> currentRow() const;

public slots:
    void addNew();
    void editItem();
    void deleteItem();
    void clearAll();
    void saveAndClose();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButtons();
    void selectRow(std::size_t row);

    std::unique_ptr<Ui::AlternateCredentialsWindow> ui_;
    AlternateCredentials& credentials_;
    std::string fileName_;
    AltCredentialsModel* model_;
    QMenu* menu_;
};

}  // namespace qs::zyn::ui
