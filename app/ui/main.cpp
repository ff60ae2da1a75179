// quillsend: the desktop program.

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/DataDirectory.h"
#include "app/DesktopOptions.h"
#include "app/NetworkSetting.h"
#include "app/Session.h"
#include "app/UserRegistry.h"
#include "app/ui/MainWindow.h"
#include "platform/host/Memory.h"
#include "platform/host/SecretStore.h"
#include "zyn/Log.h"
#include "zyn/ui/QtDialogPresenter.h"

namespace {

// The forced-logging switch is taken as the command line takes it: after "-", "/" or "--", in
// any letter case. It is taken out before Qt's parser sees the arguments.
QStringList withoutForceLogSwitch(const QStringList& arguments, bool& forceLog) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0 && qs::zyn::IsForceLogSwitch(arguments[i].toStdString()))
            forceLog = true;
        else
            rest.push_back(arguments[i]);
    }
    return rest;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can hold a password: no core dump and no debugger of another process
    // may show one (the credential windows and the live logon hold them in this process).
    qs::platform::host::ProtectProcessSecrets();
    qs::platform::host::KeepFreedMemoryForReuse();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(qs::app::ui::kProductName));
    QApplication::setApplicationVersion(QStringLiteral(QS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(qs::app::kDesktopDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const qs::app::DesktopOption& option : qs::app::kDesktopOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name),
                                            QString::fromLatin1(option.description),
                                            QString::fromLatin1(option.valueName)));
    const auto value = [&parser](const qs::app::DesktopOption& option) {
        return parser.value(QString::fromLatin1(option.name)).toStdString();
    };
    bool forceLog = false;
    parser.process(withoutForceLogSwitch(QApplication::arguments(), forceLog));

    std::unique_ptr<qs::app::Session> session;
    try {
        const std::string dataDir = qs::app::ResolveDataDirectory(value(qs::app::kDataDirOption));
        qs::zyn::StartProcessLog(qs::zyn::LogFileNameFor(dataDir, argv[0]));
        std::vector<std::string> commandLine{argv[0]};
        if (forceLog) commandLine.emplace_back("/FORCELOG");
        qs::zyn::DetermineForcedLogging(commandLine);
        const std::string networkText = value(qs::app::kNetworkOption);
        const std::string labText = value(qs::app::kLabOption);
        // The stored choice is read only when the command line names no network: an option
        // given for this run is not to be answered with a complaint about the stored one.
        qs::app::BackendReadResult stored;
        if (networkText.empty() && labText.empty()) {
            qs::app::UserRegistry store(qs::app::UserRegistry::defaultFile());
            stored = qs::app::readBackendSetting(store);
        }
        if (!stored.error.empty())
            QMessageBox::warning(nullptr, QString::fromLatin1(qs::app::ui::kProductName),
                                 QString::fromUtf8(stored.error));
        session = std::make_unique<qs::app::Session>(
            qs::app::startNetworkChoice(networkText, labText, stored), dataDir);
        // Opened before any window, so the title can name it and no worker exists yet.
        session->network();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromLatin1(qs::app::ui::kProductName),
                              QString::fromUtf8(e.what()));
        qs::zyn::StopProcessLog();
        return 2;
    }

    int rc = 0;
    {
        // The logic's messages and questions come up as the program's own dialogs.
        qs::zyn::ui::QtDialogPresenter dialogs;
        dialogs.install();
        qs::app::ui::MainWindow window(*session);
        window.show();
        rc = QApplication::exec();
    }
    session.reset();
    qs::zyn::StopProcessLog();
    return rc;
}
