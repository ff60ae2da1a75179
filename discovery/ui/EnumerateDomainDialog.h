#pragma once
// "Enumerate Domain": the provider and the domain or workgroup whose computers a domain scan
// walks. Both lists offer the names the machine list already knows; any other name may be typed.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "discovery/EnumTreeList.h"

namespace Ui {
class EnumerateDomainDialog;
}

namespace qs::discovery::ui {

struct DomainToScan {
    std::string provider;
    std::string domain;
};

class EnumerateDomainDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnumerateDomainDialog(const EnumerateDomainChoice& choice, QWidget* parent = nullptr);
    ~EnumerateDomainDialog() override;

    // Shows the dialog modally with the machine list's names (the Provider box preset to the
    // LAN provider). Answers the two texts for OK, nothing for Cancel / Esc.
    static std::optional<DomainToScan> ask(QWidget* parent, const EnumTreeListData& data);

    DomainToScan chosen() const;

private:
    void updateOk();

    std::unique_ptr<Ui::EnumerateDomainDialog> ui_;
};

}  // namespace qs::discovery::ui
