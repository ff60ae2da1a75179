#pragma once
// The main window's tests share this fixture: a window over a copy of the demo lab in a data
// folder of its own, and the steps a user takes on it (scan, select, queue, answer the chooser).
// Widgets are found by their object names. Each test class derives from it and calls
// initWindowTest() and cleanupWindowTest() from its init() and cleanup() slots.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/FetchVariablesUser.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/ui/LiveUpdateController.h"
#include "app/ui/LiveUpdateSettingsDialog.h"
#include "app/ui/MachineTreePage.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QueuePage.h"
#include "app/ui/RunController.h"
#include "app/ui/SettingsDialog.h"
#include "definitions/ShortCutDefinition.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "definitions/ui/AddNormalDialog.h"
#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "discovery/MachineData.h"
#include "discovery/ui/AddActiveMachinesDialog.h"
#include "discovery/ui/AdminRightsWindow.h"
#include "discovery/ui/DisconnectedMachinesWindow.h"
#include "discovery/ui/MachineTreeModel.h"
#include "engine/ui/FailedComputersPanel.h"
#include "engine/ui/FetchVariablesWindow.h"
#include "engine/ui/ResultsPages.h"
#include "engine/ui/ShortCutChooserDialog.h"
#include "platform/Platform.h"
#include "platform/formats/RegFile.h"
#include "queue/ui/QueueModel.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::test {

namespace fs = std::filesystem;

class MainWindowFixture : public QObject {
protected:
    using MainWindow = app::ui::MainWindow;
    using MachineTreeModel = discovery::ui::MachineTreeModel;

    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<app::Session> session_;
    std::unique_ptr<MainWindow> window_;

    void initWindowTest() {
        temp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temp_->isValid());
        // The user's settings store and the lab's pace stay inside the test.
        qputenv("XDG_CONFIG_HOME", temp_->filePath(QStringLiteral("config")).toUtf8());
        qputenv("QS_LAB_LATENCY", "0");
    }

    void cleanupWindowTest() {
        if (window_ && window_->machineTree().IsBusy()) window_->cancelScan(true);
        window_.reset();
        session_.reset();
        temp_.reset();
    }

    QString dataDir() const { return temp_->filePath(QStringLiteral("data")); }

    // A window over a copy of the demo lab in a data folder of its own, shown and past its start.
    MainWindow& openWindow(const std::function<void()>& beforeWindow = {}) {
        window_.reset();
        session_.reset();
        const fs::path lab = fs::path(temp_->path().toStdString()) / "lab";
        if (!fs::exists(lab)) fs::copy(QS_SOURCE_LAB_DIR, lab, fs::copy_options::recursive);
        fs::create_directories(dataDir().toStdString());
        session_ = std::make_unique<qs::app::Session>(
            qs::app::NetworkChoice{qs::app::NetworkKind::Lab, lab.string()}, dataDir().toStdString());
        session_->network();
        if (beforeWindow) beforeWindow();
        window_ = std::make_unique<MainWindow>(*session_);
        window_->show();
        [&] { QTRY_VERIFY(window_->startupDone()); }();
        return *window_;
    }

    template <typename T>
    T* find(const char* name) {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }

    qs::zyn::ui::ThreadMenuCancelStatusPane* cancelPane() {
        return find<qs::zyn::ui::ThreadMenuCancelStatusPane>("EnumCancelStatusPane");
    }

    void scanAndWait(MainWindow& window) {
        window.machineTreePage().scanNetwork();
        QVERIFY(window.machineTree().IsBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
    }

    QModelIndex childByCaption(const QAbstractItemModel& model, const QModelIndex& parent,
                               const QString& caption) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (index.data().toString() == caption) return index;
        }
        return {};
    }

    QAction* action(const char* name) { return find<QAction>(name); }

    // Triggers a menu item that opens a modal window, hands the window to `look` once it is up
    // and closes it; answers the window that came up (null when none did).
    template <typename Window, typename Look>
    Window* openModal(QAction* item, Look look) {
        QPointer<Window> seen;
        QTimer::singleShot(0, this, [&] {
            seen = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!seen) return;
            look(*seen);
            seen->reject();
        });
        item->trigger();
        return seen.data();
    }

    // Writes the user named for "&Fetch Variables" into the session's settings store.
    void nameFetchVariablesUser(const std::string& name) {
        qs::platform::Registry& store = session_->userStore();
        qs::platform::HKey key = 0;
        QCOMPARE(store.createKey(qs::platform::kHkeyCurrentUser, qs::app::kSettingsKey,
                                 qs::platform::kKeyAllAccess, nullptr, key),
                 0u);
        QCOMPARE(store.setValue(key, qs::app::kFetchVariablesUserValue, qs::platform::regString(name)), 0u);
        store.closeKey(key);
    }

    void selectRows(const QList<QModelIndex>& rows) {
        auto* selection = find<QTreeView>("tlMachineList")->selectionModel();
        selection->clearSelection();
        for (const QModelIndex& row : rows)
            selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Whether the results page shows the tab `name` (tsLiveResults, tsMultiTaskingResults).
    bool resultTabShown(const char* name) {
        auto* tabs = find<QTabWidget>("pcResults");
        return tabs->isTabVisible(tabs->indexOf(find<QWidget>(name)));
    }

    // Selects the named CORP machines in the tree of a scanned network.
    void selectCorpMachines(const QStringList& names) {
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        QList<QModelIndex> rows;
        for (const QString& name : names) {
            const QModelIndex machine = childByCaption(model, corp, name);
            QVERIFY2(machine.isValid(), qPrintable(name));
            rows << machine;
        }
        selectRows(rows);
    }

    // Queues the named CORP machines through the tree, as a user drops them.
    void queueCorpMachines(MainWindow& window, const QStringList& names) {
        scanAndWait(window);
        selectCorpMachines(names);
        QVERIFY(window.queuePage().dropTreeSelection());
        QCOMPARE(window.machineQueue().rowCount(), static_cast<std::size_t>(names.size()));
    }

    QStringList visibleExecuteItems() {
        auto* menu = find<QToolButton>("btnExecuteAction")->menu();
        emit menu->aboutToShow();
        QStringList items;
        for (QAction* item : menu->actions())
            if (item->isVisible()) items << item->text();
        return items;
    }

    // Adds the "Demo" Normal definition through the Execute Action menu's add item, as a user does.
    void addDemoDefinitionThroughTheMenu() {
        using qs::definitions::ui::AddNormalDialog;
        using qs::definitions::ui::ShortCutDatabaseWindow;
        bool added = false;
        bool databaseShown = false;
        qs::test::whenShown<ShortCutDatabaseWindow>(
            [&](ShortCutDatabaseWindow& database) {
                qs::test::whenShown<AddNormalDialog>(
                    [](AddNormalDialog& dialog) {
                        QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnDemo"), Qt::LeftButton);
                        QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnAddUpdate"),
                                          Qt::LeftButton);
                    },
                    &added);
                QTest::mouseClick(qs::test::child<QPushButton>(database, "btnAddNewNormal"), Qt::LeftButton);
                // Esc closes the window and saves the definitions.
                QTest::keyClick(qs::test::child<QAbstractItemView>(database, "grdNormal"), Qt::Key_Escape);
            },
            &databaseShown);
        action("aiAddNormalShortCut")->trigger();
        QVERIFY(databaseShown);
        QVERIFY(added);
    }

    // Answers the chooser: `pick` executes the first Normal definition, otherwise "Close".
    void answerChooser(bool pick, const QString& expectedCaption, bool* shown) {
        using qs::engine::ui::ShortCutChooserDialog;
        qs::test::whenShown<ShortCutChooserDialog>(
            [pick, expectedCaption](ShortCutChooserDialog& chooser) {
                auto* execute = qs::test::child<QPushButton>(chooser, "btnExecute");
                QCOMPARE(execute->text(), expectedCaption);
                QCOMPARE(chooser.nameList(qs::definitions::DefinitionKind::Normal)->currentItem()->text(),
                         QStringLiteral("Notepad Link"));
                QTest::mouseClick(pick ? execute : qs::test::child<QPushButton>(chooser, "btnClose"),
                                  Qt::LeftButton);
            },
            shown);
    }

    void waitForRunEnd(MainWindow& window) {
        QTRY_VERIFY_WITH_TIMEOUT(!window.actionRun().actionRunning(), 60000);
    }
};

}  // namespace qs::test
