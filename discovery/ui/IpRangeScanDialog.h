#pragma once
// "Enumerate network from IP-Range": the provider, domain and address range of a scan that
// replaces the machine list with the computers answering in that range, and the addresses the
// scan must leave alone.

#include <QDialog>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "discovery/EnumTreeList.h"
#include "discovery/IpRange.h"

class QLineEdit;

namespace Ui {
class IpRangeScanDialog;
}

namespace qs::discovery::ui {

// The four segment fields of one address. A field takes digits only, three at most; "."
// moves on to the next field instead of being typed. Shared by both range windows.
class IpAddressFields : public QObject {
    Q_OBJECT
public:
    IpAddressFields(QLineEdit* first, QLineEdit* second, QLineEdit* third, QLineEdit* fourth,
                    QObject* parent);

    // An empty field counts as 0.
    IpSegments segments() const;
    std::string address() const { return AddressFromSegments(segments()); }
    void setSegments(const IpSegments& segments);
    QLineEdit* field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLineEdit*, 4> fields_;
};

struct IpRangeScanRequest {
    std::string provider;
    std::string domain;
    std::string fromAddress;
    std::string toAddress;
    IgnoreList ignored;
};

class IpRangeScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit IpRangeScanDialog(const ProviderDomainChoice& choice, QWidget* parent = nullptr);
    ~IpRangeScanDialog() override;

    // Shows the dialog modally with the machine list's names (Provider preset to the LAN
    // provider, Domain/Workgroup empty). Answers the scan to start for OK, nothing for Cancel
    // or Esc.
    static std::optional<IpRangeScanRequest> ask(QWidget* parent, const EnumTreeListData& data);

    IpRangeScanRequest request() const;

private:
    void updateStates();
    void addToIgnore();
    void removeFromIgnore();
    void showIgnoreList();

    std::unique_ptr<Ui::IpRangeScanDialog> ui_;
    IpAddressFields* from_ = nullptr;
    IpAddressFields* to_ = nullptr;
    IpAddressFields* ignoreField_ = nullptr;
    IgnoreList ignored_;
};

}  // namespace qs::discovery::ui
