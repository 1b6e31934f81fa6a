// The application and the archive: batches kept as they are opened, the Archive window's list and
// search, an archived batch opened in a batch window, and an archive that cannot be used told once.
#include "app/BatchTree.h"
#include "app/frmArchive.h"
#include "app/frmMain.h"
#include "app/frmViewBatch.h"
#include "archive/ArchivedBatch.h"
#include "archive/SqliteArchive.h"
#include "files/FileFixtures.h"
#include "model/BatchSource.h"
#include "support/ScriptedPrompts.h"
#include "support/SimProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

namespace {

struct ArchiveRig {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    QString archive = dir.filePath(QStringLiteral("archive.sqlite"));
    std::unique_ptr<TfrmMain> w;

    void Start()
    {
        const QString ini = dir.filePath(QStringLiteral("vornell.ini"));
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Archive/File"), archive);
        }
        w = std::make_unique<TfrmMain>(prompts, ini, dir.path() + QLatin1Char('/'));
        w->show();
    }
    ~ArchiveRig() { prompts.Answers = {TMsgResult::No}; }

    // Three batches in the archive before the application starts.
    void FillArchive()
    {
        TSqliteArchive store(archive);
        TMeterSource meter{std::make_shared<TDeviceInfo>(Meter(QString::fromLatin1(NewerFirmware), true))};
        for (int i = 1; i <= 3; ++i) {
            TBatch &b = *AddBatch(meter.Batches(), i == 3 ? 30 : 2, QStringLiteral("TANK %1").arg(i), i);
            meter.Adopt(b);
            store.Add(ArchiveRecordOf(b));
        }
    }

    // A batch read from the meter, opened from the tree.
    void OpenMeterBatch(int id)
    {
        TDeviceInfo &info = w->DeviceInfo();
        info = Meter(QString::fromLatin1(NewerFirmware));
        TBatch *b = AddBatch(w->Batches(), 5, QStringLiteral("READ %1").arg(id), id);
        b->SetSaved(true);
        w->Tree().setCurrentItem(w->Tree().AddBatchNode(*b, b->FName));
        w->tvwBatchesDblClick();
    }

    TfrmArchive *Browse()
    {
        w->findChild<QAction *>(QStringLiteral("mniBrowseArchive"))->trigger();
        return w->findChild<TfrmArchive *>(QStringLiteral("frmArchive"));
    }
};

int Rows(const TfrmArchive &window)
{
    return window.lvwBatches->topLevelItemCount();
}

} // namespace

class tst_archivewindow : public QObject {
    Q_OBJECT

private slots:
    void browseSearchAndOpen()
    {
        ArchiveRig rig;
        rig.FillArchive();
        rig.Start();
        rig.OpenMeterBatch(9); // kept as it is opened
        TfrmArchive *window = rig.Browse();
        QVERIFY(window && window->isVisible());
        QCOMPARE(Rows(*window), 4);
        QCOMPARE(window->lvwBatches->topLevelItem(0)->text(3), QStringLiteral("READ 9")); // newest first
        window->edtText->setText(QStringLiteral("tank 2"));
        QCOMPARE(Rows(*window), 1);
        window->edtText->clear();
        // The readings of every batch follow one pattern: only the longest goes above the others' highest.
        window->spnLimit->setValue(*TSqliteArchive(rig.archive).Load(4)->HighestFigure);
        window->chkAbove->setChecked(true);
        QCOMPARE(Rows(*window), 1);
        QCOMPARE(window->lvwBatches->topLevelItem(0)->text(3), QStringLiteral("TANK 3"));

        // Opened, it shows the archived batch; opened again, the same window comes to the front.
        window->lvwBatches->setCurrentItem(window->lvwBatches->topLevelItem(0));
        emit window->lvwBatches->itemActivated(window->lvwBatches->topLevelItem(0), 0);
        emit window->lvwBatches->itemActivated(window->lvwBatches->topLevelItem(0), 0);
        const QList<TfrmViewBatch *> views = rig.w->findChildren<TfrmViewBatch *>();
        QCOMPARE(views.size(), 2);
        QVERIFY(rig.prompts.Texts().isEmpty());
    }

    // Batches > Archive All: every batch of the meter, once however often it is chosen.
    void archiveAllReadsTheMeter()
    {
        SimProcess meter;
        ArchiveRig rig;
        rig.Start();
        QAction *archiveAll = rig.w->findChild<QAction *>(QStringLiteral("mniArchiveAll"));
        archiveAll->trigger();
        archiveAll->trigger();
        QVERIFY2(rig.prompts.Texts().isEmpty(), qPrintable(rig.prompts.Texts().join(u'\n')));
        QCOMPARE(TSqliteArchive(rig.archive).Find({}).size(), 8);
        QCOMPARE(rig.Browse()->lvwBatches->topLevelItemCount(), 8);
        QCOMPARE(rig.w->Batches().Count(), 0); // the tree is left as it was
    }

    // For looking, not testing: with VORNELL_SCREENSHOTS naming a folder and VORNELL_SCREENSHOT_ARCHIVE an
    // archive, the Archive window over it is saved there (on a real X server, the whole screen too).
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("VORNELL_SCREENSHOTS");
        const QString archive = qEnvironmentVariable("VORNELL_SCREENSHOT_ARCHIVE");
        if (folder.isEmpty() || archive.isEmpty())
            QSKIP("no screenshot asked for");
        ArchiveRig rig;
        rig.archive = archive;
        rig.Start();
        rig.w->resize(QSize(1280, 1024) / rig.w->devicePixelRatioF());
        TfrmArchive *window = rig.Browse();
        window->resize(QSize(1100, 760) / window->devicePixelRatioF());
        window->move(60, 60);
        window->edtText->setText(QStringLiteral("TANK 1"));
        QTest::qWait(500);
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        const QString name =
            QStringLiteral("%1/archive-window-%2-%3").arg(folder, QGuiApplication::platformName(), scale);
        QVERIFY(window->grab().save(name + QStringLiteral(".png")));
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QVERIFY(window->screen()->grabWindow(0).save(name + QStringLiteral("-screen.png")));
    }

    void unusableArchiveIsToldOnce()
    {
        ArchiveRig rig;
        QVERIFY(WriteBytes(rig.archive, QByteArray(4096, '#')));
        rig.Start();
        rig.OpenMeterBatch(1);
        rig.OpenMeterBatch(2);
        QCOMPARE(rig.w->findChildren<TfrmViewBatch *>().size(), 2); // the batches show all the same
        const QStringList texts = rig.prompts.Texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(rig.archive), qPrintable(texts.first()));
        QCOMPARE(ReadBytes(rig.archive), QByteArray(4096, '#'));
    }
};

QTEST_MAIN(tst_archivewindow)
#include "tst_archivewindow.moc"
