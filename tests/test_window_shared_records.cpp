// The window with a shared records server set: its runs reach the server without a test
// waiting on it, and the records window reads the server, says so, counts what waits
// and filters by station; with the server away it shows this PC's records and why. The
// server is set from File > Shared records, which refuses a URL it cannot use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHostInfo>
#include <QSqlQuery>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTest>

#include "app/RecordsModels.h"
#include "app/RecordsWindow.h"
#include "app/SharedRecordsDialog.h"
#include "app/GangStationWindow.h"
#include "app/TfrmModule.h"
#include "i18n/RecordsTexts.h"
#include "records/store/RecordStore.h"
#include "records/sync/RecordsUploader.h"
#include "records/store/RunRecordsObserver.h"
#include "settings/Settings.h"
#include "tests/support/CutCaptions.h"
#include "tests/support/GangRig.h"
#include "tests/support/PgServer.h"
#include "tests/support/SimHarness.h"

using namespace pbtest;

namespace {

// Records and settings of this test alone, the server named in the settings.
struct SharedBench {
    explicit SharedBench(const QString& url) : controller(sim::Model::V6, QStringLiteral("0001")) {
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        pb::Settings settings;
        settings.recordsUrl = url;
        pb::SaveRecordsUrl(settings);
        QApplication::setQuitOnLastWindowClosed(false);
        ServeSim(controller, Wire::Tcp, tcp, pty, link);
        window = std::make_unique<TfrmModule>();
        auto& u = window->ui();
        u.pcPort->setCurrentWidget(u.tsNet);
        u.edIP->setText(link.ip);
        u.edPort->setText(link.tcpPort);
        u.sbID->setValue(1);
        window->show();
    }
    ~SharedBench() {
        window.reset();
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir data, config;
    sim::Controller controller;
    std::unique_ptr<sim::TcpServer> tcp;
    std::unique_ptr<sim::PtyServer> pty;
    pb::LinkSettings link;
    std::unique_ptr<TfrmModule> window;
};

qint64 ServerRunCount(const QString& url) {
    pb::records::RecordStore server;
    return server.openUrl(url).ok() ? server.queries().runs({}).size() : -1;
}

}  // namespace

TEST(WindowSharedRecords, RunsReachTheServerAndTheRecordsWindowReadsItByStation) {
    QString why;
    const QString url = FreshDatabase(&why);
    ASSERT_FALSE(url.isEmpty()) << why.toStdString();
    SharedBench b(url);
    ASSERT_NE(b.window->recordsUploader(), nullptr);
    b.window->recordsObserver().setStation(QStringLiteral("line-1-station-A"));
    QTest::mouseClick(b.window->ui().btnConnect, Qt::LeftButton);
    QTest::mouseClick(b.window->ui().btnSetDate, Qt::LeftButton);
    // Kept here at once; on the server soon after, from the uploader's thread.
    EXPECT_EQ(b.window->records().queries().runs({}).size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRunCount(url) == 2; }, 60000));

    // Another station's run on the same server.
    {
        QTemporaryDir other;
        pb::records::RecordStore local;
        local.setOutbox(true);
        ASSERT_TRUE(local.openSqlite(other.filePath(QStringLiteral("r.sqlite"))).ok());
        pb::records::RunStart start;
        start.procedure = QStringLiteral("reboot");
        start.linkText = QStringLiteral("COM3 19200,e,8,1");
        start.station = QStringLiteral("line-1-station-B");
        start.startMs = QDateTime::currentMSecsSinceEpoch();
        local.writer().endRun(local.writer().beginRun(start), {start.startMs + 10, pb::records::Outcome::Ok, {}, {}, {}});
        pb::records::RecordStore server;
        ASSERT_TRUE(server.openUrl(url).ok());
        ASSERT_EQ(pb::records::SendQueued(local, server).sent, 1);
    }

    bool waitingSaid = false;
    QObject::connect(b.window->recordsUploader(), &pb::records::RecordsUploader::progress,
                     [&](qint64 waiting, const pb::records::RecordsStatus& s) { waitingSaid = waiting == 0 && s.ok(); });
    b.window->recordsUploader()->kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingSaid; }, 60000));
    b.window->ui().mnuRecords->trigger();
    RecordsWindow* w = b.window->recordsWindow();
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->runsModel()->rowCount(), 3);
    const QString said = w->sourceLine()->text();
    EXPECT_TRUE(said.startsWith(pb::Text(pb::RecordText::ShowingServer, 0).arg(QString()))) << said.toStdString();
    EXPECT_TRUE(said.contains(pb::Text(pb::RecordText::RunsWaiting, 0).arg(0))) << said.toStdString();
    w->stationEdit()->setText(QStringLiteral("station-b"));
    EXPECT_EQ(w->runsModel()->rowCount(), 1);
    w->stationEdit()->clear();

    // Each language: captions fit; a picture when PANELBENCH_SCREENSHOT_DIR names a folder.
    const char* files[] = {"records-shared-en.png", "records-shared-zh-hans.png", "records-shared-zh-hant.png"};
    for (int language = 0; language < 3; ++language) {
        w->setLanguage(language);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->sourceLine()->text().startsWith(
            pb::Text(pb::RecordText::ShowingServer, language).section(QLatin1String("%1"), 0, 0)));
        EXPECT_EQ(CutCaptions(*w), QStringList()) << language;
        const QString folder = qEnvironmentVariable("PANELBENCH_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(w->grab().save(folder + u'/' + QLatin1String(files[language])));
        }
    }
}

TEST(WindowSharedRecords, WithTheServerAwayTheRecordsWindowShowsThisPcsRecordsAndWhy) {
    SharedBench b(QStringLiteral("postgresql://postgres@%2Fnonexistent%2Fpanelbench/records"));
    QTest::mouseClick(b.window->ui().btnSetDate, Qt::LeftButton);
    EXPECT_EQ(b.window->records().queries().runs({}).size(), 1);
    EXPECT_EQ(b.window->records().outbox().pendingUploads(), 1);
    b.window->ui().mnuRecords->trigger();
    RecordsWindow* w = b.window->recordsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->runsModel()->rowCount(), 1);
    const QString said = w->sourceLine()->text();
    EXPECT_TRUE(said.startsWith(pb::Text(pb::RecordText::ShowingLocal, 0).section(QLatin1String("%1"), 0, 0)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(pb::Text(pb::RecordText::ReasonServerUnreachable, 0))) << said.toStdString();
}

TEST(WindowSharedRecords, TheServerSetFromTheFileMenuGetsTheRunsFromThenOn) {
    QString why;
    const QString url = FreshDatabase(&why);
    ASSERT_FALSE(url.isEmpty()) << why.toStdString();
    SharedBench b{QString()};
    EXPECT_EQ(b.window->recordsUploader(), nullptr);
    QTest::mouseClick(b.window->ui().btnConnect, Qt::LeftButton);  // this PC only

    // The dialog, from the menu: a password refused with its reason, then the test server.
    QString refused;
    bool problemShown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SharedRecordsDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->urlEdit()->setText(QStringLiteral("postgresql://station:secret@127.0.0.1/records"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        refused = dialog->problemLabel()->text();
        problemShown = dialog->isVisible() && !dialog->problemLabel()->isHidden();
        dialog->urlEdit()->setText(url);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    });
    b.window->ui().mnuSharedRecords->trigger();
    EXPECT_EQ(refused, pb::Text(pb::RecordText::UrlPassword, 0));
    EXPECT_TRUE(problemShown);
    pb::Settings stored;
    pb::LoadSettings(stored);
    EXPECT_EQ(stored.recordsUrl, url);
    ASSERT_NE(b.window->recordsUploader(), nullptr);
    QTest::mouseClick(b.window->ui().btnSetDate, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRunCount(url) == 1; }, 60000));

    // Emptied: this PC only again, nothing more queued.
    b.window->setRecordsUrl({});
    EXPECT_EQ(b.window->recordsUploader(), nullptr);
    QTest::mouseClick(b.window->ui().btnSetDate, Qt::LeftButton);
    EXPECT_EQ(b.window->records().outbox().pendingUploads(), 0);
    EXPECT_EQ(b.window->records().queries().runs({}).size(), 3);
}

TEST(WindowSharedRecords, TheSharedRecordsDialogSaysWhyInEachLanguageAndFits) {
    const char* files[] = {"shared-records-en.png", "shared-records-zh-hans.png", "shared-records-zh-hant.png"};
    for (int language = 0; language < 3; ++language) {
        SharedRecordsDialog dialog(QStringLiteral("postgresql://station@127.0.0.1:70000/records"), language);
        dialog.show();
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.problemLabel()->text(), pb::Text(pb::RecordText::UrlBadPort, language).arg(QStringLiteral("70000")));
        QCoreApplication::processEvents();
        EXPECT_EQ(CutCaptions(dialog), QStringList()) << language;
        const QString folder = qEnvironmentVariable("PANELBENCH_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(dialog.grab().save(folder + u'/' + QLatin1String(files[language])));
        }
        // Empty keeps the records here; a good URL is taken.
        dialog.urlEdit()->clear();
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

namespace {

// The station's row of heartbeats on the server: state, product and sockets.
QString BeatOf(const QString& url) {
    pb::records::RecordStore server;
    if (!server.openUrl(url).ok()) return QStringLiteral("no server");
    QSqlQuery q(server.database());
    q.prepare(QStringLiteral("SELECT state, COALESCE(product, ''), sockets FROM station_heartbeats WHERE station = ?"));
    q.addBindValue(QHostInfo::localHostName());
    if (!q.exec() || !q.next()) return {};
    return QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
}

}  // namespace

TEST(WindowSharedRecords, AFixtureStationBeatsItsProductAndSocketsWhileItRuns) {
    QString why;
    const QString url = FreshDatabase(&why);
    ASSERT_FALSE(url.isEmpty()) << why.toStdString();
    SharedBench bench(url);
    GangRig rig({SocketWire::Tcp, SocketWire::Tcp});
    ASSERT_TRUE(rig.mistakes.isEmpty()) << rig.mistakes.join('\n').toStdString();
    ASSERT_EQ(bench.window->openStation(rig.fixture.sourcePath), QString());
    pb::GangStationWindow* station = bench.window->gangStationWindow();
    ASSERT_NE(station, nullptr);
    // What the line's overview reads while the fixture's units run, and once they ended.
    emit station->fixtureStarted(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return BeatOf(url) == QLatin1String("running Gang check 2"); }, 20000))
        << BeatOf(url).toStdString();
    emit station->fixtureEnded();
    EXPECT_TRUE(QTest::qWaitFor([&] { return BeatOf(url) == QLatin1String("idle  0"); }, 20000))
        << BeatOf(url).toStdString();
}
