// vornell-cli and the archive, as a user's scripts meet them: batches read from the meter and
// imported kept once each, grown batches kept as versions, saved again byte for byte, an archive add
// killed half-way, and archives that cannot be used never stopping the reading and saving.
#include "support/ArchiveLook.h"
#include "support/CliRun.h"
#include "support/ManyBatchesFile.h"
#include "support/SimProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

QProcessEnvironment Locale(const QString &name)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), name);
    env.insert(QStringLiteral("LANG"), name);
    return env;
}

QStringList Lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The first column of each line of archive list.
QStringList Ids(const QString &list)
{
    QStringList ids;
    for (const QString &line : Lines(list))
        ids << line.section(QLatin1Char('\t'), 0, 0);
    return ids;
}

// Whether this machine lets a test mount file systems of its own (a user and mount namespace).
bool CanMount()
{
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) == 0;
}

} // namespace

class tst_archive_cli : public QObject {
    Q_OBJECT

    QString Path(const QString &name) const { return FDir.filePath(name); }
    Run Archive(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        return Cli(QStringList{QStringLiteral("--archive"), Path(QStringLiteral("a.sqlite"))} + args,
                   QStringLiteral(VORNELL_CLI), env);
    }

private slots:
    void init()
    {
        QVERIFY(FDir.isValid());
        QFile::remove(Path(QStringLiteral("a.sqlite")));
    }

    void eachBatchOnceEachGrowthAVersion()
    {
        SimProcess meter;
        QCOMPARE(Archive({QStringLiteral("export"), QStringLiteral("--all"), Path(QStringLiteral("all.csv"))}).Status,
                 0);
        const QStringList first = Lines(Archive({QStringLiteral("archive"), QStringLiteral("list")}).Out);
        QCOMPARE(first.size(), 8);
        // The file of those batches, imported, and the meter read again: nothing new.
        QCOMPARE(Archive({QStringLiteral("verify"), Path(QStringLiteral("all.csv"))}).Status, 0);
        QCOMPARE(Archive({QStringLiteral("archive"), QStringLiteral("pull")}).Status, 0);
        QCOMPARE(Lines(Archive({QStringLiteral("archive"), QStringLiteral("list")}).Out), first);
        QVERIFY(first.first().endsWith(QStringLiteral("\tmeter\t")));
        // --no-archive keeps nothing, not even an archive file.
        QCOMPARE(Cli({QStringLiteral("--no-archive"), QStringLiteral("--archive"), Path(QStringLiteral("b.sqlite")),
                      QStringLiteral("export"), QStringLiteral("--batch"), QStringLiteral("1"),
                      Path(QStringLiteral("one.csv"))})
                     .Status,
                 0);
        QVERIFY(!QFile::exists(Path(QStringLiteral("b.sqlite"))));
    }

    void grownBatchIsANewVersion()
    {
        QFile fixture(QStringLiteral(FIXTURES "/sim/small.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QJsonObject state = QJsonDocument::fromJson(fixture.readAll()).object();
        const QString stateFile = Path(QStringLiteral("state.json"));
        QVERIFY(WriteBytes(stateFile, QJsonDocument(state).toJson()));
        {
            SimProcess meter({QStringLiteral("--state"), stateFile});
            QCOMPARE(Archive({QStringLiteral("archive"), QStringLiteral("pull")}).Status, 0);
        }
        // The meter measured one more reading into the batch.
        QJsonArray batches = state[QStringLiteral("batches")].toArray();
        QJsonObject batch = batches[0].toObject();
        QJsonArray readings = batch[QStringLiteral("readings")].toArray();
        readings.append(QJsonObject{{QStringLiteral("time"), 1479889500.0},
                                    {QStringLiteral("conductivity"), 77},
                                    {QStringLiteral("temperature"), 180}});
        batch[QStringLiteral("readings")] = readings;
        batches[0] = batch;
        state[QStringLiteral("batches")] = batches;
        QVERIFY(WriteBytes(stateFile, QJsonDocument(state).toJson()));
        {
            SimProcess meter({QStringLiteral("--state"), stateFile});
            QCOMPARE(
                Archive({QStringLiteral("export"), QStringLiteral("--all"), Path(QStringLiteral("grown.csv"))}).Status,
                0);
        }
        const QStringList list = Lines(Archive({QStringLiteral("archive"), QStringLiteral("list")}).Out);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].section(QLatin1Char('\t'), 5, 5), QStringLiteral("4"));
        QCOMPARE(list[1].section(QLatin1Char('\t'), 5, 5), QStringLiteral("3"));
        const Run show = Archive({QStringLiteral("archive"), QStringLiteral("show"), Ids(list.join(u'\n')).first()});
        QVERIFY2(show.Out.contains(QStringLiteral("Version of: ") + Ids(list.join(u'\n')).last()),
                 qPrintable(show.Out));
    }

    // Saved again from the archive, in any locale, a batch's file is its first save's, byte for byte.
    void exportIsTheFirstSave_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("extension");
        for (const char *locale : {"en_GB.UTF-8", "de_DE.UTF-8"})
            for (const char *extension : {"csv", "xls"})
                QTest::addRow("%s %s", locale, extension)
                    << QString::fromLatin1(locale) << QString::fromLatin1(extension);
    }
    void exportIsTheFirstSave()
    {
        QFETCH(QString, locale);
        QFETCH(QString, extension);
        SimProcess meter;
        const QString all = Path(QStringLiteral("all.") + extension);
        const QString one = Path(QStringLiteral("one.") + extension);
        QCOMPARE(Archive({QStringLiteral("export"), QStringLiteral("--all"), all}, Locale(locale)).Status, 0);
        QCOMPARE(
            Archive({QStringLiteral("export"), QStringLiteral("--batch"), QStringLiteral("3"), one}, Locale(locale))
                .Status,
            0);
        const QString other =
            locale.startsWith(QLatin1String("de")) ? QStringLiteral("en_GB.UTF-8") : QStringLiteral("de_DE.UTF-8");
        const QString allAgain = Path(QStringLiteral("again.") + extension);
        const QString oneAgain = Path(QStringLiteral("one-again.") + extension);
        QCOMPARE(
            Archive({QStringLiteral("archive"), QStringLiteral("export"), QStringLiteral("--all-listed"), allAgain},
                    Locale(other))
                .Status,
            0);
        const QStringList list = Lines(Archive({QStringLiteral("archive"), QStringLiteral("list")}).Out);
        QString idOfThree;
        for (const QString &line : list)
            if (line.section(QLatin1Char('\t'), 2, 2) == QLatin1String("3"))
                idOfThree = line.section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(
            Archive({QStringLiteral("archive"), QStringLiteral("export"), QStringLiteral("--id"), idOfThree, oneAgain},
                    Locale(other))
                .Status,
            0);
        QCOMPARE(ReadBytes(allAgain), ReadBytes(all));
        QCOMPARE(ReadBytes(oneAgain), ReadBytes(one));
        QCOMPARE(QFileInfo(oneAgain).lastModified(), QFileInfo(one).lastModified());
    }

    void reportOfArchivedBatches()
    {
        SimProcess meter;
        QCOMPARE(Archive({QStringLiteral("archive"), QStringLiteral("pull")}).Status, 0);
        const QString pdf = Path(QStringLiteral("r.pdf"));
        const Run run = Archive({QStringLiteral("archive"), QStringLiteral("report"), QStringLiteral("--output"), pdf,
                                 QStringLiteral("1"), QStringLiteral("2")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY(ReadBytes(pdf).startsWith("%PDF"));
        QCOMPARE(Archive({QStringLiteral("archive"), QStringLiteral("show"), QStringLiteral("99")}).Status, 2);
    }

    // Killed while it adds a file of 100 batches, the archive holds whole batches only; the same add
    // again completes it, without a batch twice.
    void killedAddLeavesWholeBatches()
    {
        const QString file = Path(QStringLiteral("hundred.csv"));
        QVERIFY(WriteManyBatchesFile(file, 100, 100));
        const QString db = Path(QStringLiteral("a.sqlite"));
        QProcess add;
        add.start(QStringLiteral(VORNELL_CLI),
                  {QStringLiteral("--archive"), db, QStringLiteral("archive"), QStringLiteral("add"), file});
        QVERIFY(add.waitForStarted());
        // Killed once the first batches are in, wherever it is then.
        QDeadlineTimer deadline(60000);
        while (add.state() == QProcess::Running && !deadline.hasExpired() &&
               ArchiveRows(db, QStringLiteral("SELECT count(*) FROM batch")).value(0).toInt() == 0)
            QTest::qWait(2);
        ::kill(static_cast<pid_t>(add.processId()), SIGKILL);
        add.waitForFinished();
        QCOMPARE(ArchiveRows(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        const QStringList partial = ArchiveRows(
            db, QStringLiteral(
                    "SELECT b.reading_count = (SELECT count(*) FROM reading r WHERE r.batch = b.id) FROM batch b"));
        QVERIFY(!partial.contains(QStringLiteral("0")));
        QCOMPARE(Archive({QStringLiteral("archive"), QStringLiteral("add"), file}).Status, 0);
        QCOMPARE(ArchiveRows(db, QStringLiteral("SELECT count(*) FROM batch")), QStringList{QStringLiteral("100")});
        QCOMPARE(ArchiveRows(db, QStringLiteral("SELECT count(*) FROM reading")), QStringList{QStringLiteral("10000")});
    }

    // An archive that cannot be used is named once; reading and saving go on; the file stays as it was.
    void unusableArchiveNeverStopsSaving_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("newer schema") << QStringLiteral("newer");
        QTest::newRow("read-only") << QStringLiteral("readonly");
        QTest::newRow("disk full") << QStringLiteral("full");
    }
    void unusableArchiveNeverStopsSaving()
    {
        QFETCH(QString, kind);
        const bool mounts = kind == QLatin1String("readonly") || kind == QLatin1String("full");
        if (mounts && !CanMount())
            QSKIP("this machine lets no test mount a file system of its own");
        SimProcess meter;
        const QString folder = Path(QStringLiteral("db"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString db = folder + QStringLiteral("/archive.sqlite");
        if (kind == QLatin1String("garbage"))
            QVERIFY(WriteBytes(db, QByteArray(8192, '#')));
        else
            QCOMPARE(Cli({QStringLiteral("--archive"), db, QStringLiteral("archive"), QStringLiteral("add"),
                          QStringLiteral(FIXTURES "/files/older_firmware.CSV")})
                         .Status,
                     0);
        if (kind == QLatin1String("newer"))
            ArchiveRows(db, QStringLiteral("PRAGMA user_version = 42"));
        const QByteArray before = ReadBytes(db);
        const QString saved = Path(QStringLiteral("saved.csv"));
        QFile::remove(saved);
        Run run;
        if (!mounts) {
            run = Cli({QStringLiteral("--archive"), db, QStringLiteral("export"), QStringLiteral("--all"), saved});
        } else {
            // In a mount namespace of its own: the folder made read-only, or a small file system that is full.
            const QString copy = Path(QStringLiteral("before.sqlite"));
            QFile::remove(copy);
            QVERIFY(QFile::copy(db, copy));
            const QString prepare =
                kind == QLatin1String("readonly")
                    ? QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'").arg(folder)
                    : QStringLiteral("mount -t tmpfs -o size=%1 tmpfs '%2' && cp '%3' '%4' && "
                                     "{ dd if=/dev/zero of='%2/fill' bs=4k 2>/dev/null; true; }")
                          .arg(before.size() + 64 * 1024)
                          .arg(folder, copy, db);
            const QString script =
                prepare +
                QStringLiteral(" && '%1' --archive '%2' export --all '%3'; s=$?; cmp -s '%2' '%4' || exit 99; exit $s")
                    .arg(QStringLiteral(VORNELL_CLI), db, saved, copy);
            run = Cli({QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script},
                      QStringLiteral("unshare"));
        }
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(Cli({QStringLiteral("--no-archive"), QStringLiteral("verify"), saved}).Out).size(), 8);
        QCOMPARE(run.Err.count(db), 1);
        if (!mounts)
            QCOMPARE(ReadBytes(db), before);
    }

private:
    QTemporaryDir FDir;
};

QTEST_GUILESS_MAIN(tst_archive_cli)
#include "tst_archive_cli.moc"
