// The archive as a user's script meets it, whole processes: vornell-cli archive add of a file of 100
// batches of 100 readings into an empty archive (goal: under 1 s), and archive list --name over an
// archive of 10,000 such batches, 1,000,000 readings (goal: under 0.2 s).
//   bench_archive [KEEP.sqlite]   KEEP.sqlite: where the 10,000-batch archive is left (for screenshots)
#include "Figure.h"
#include "archive/ArchivedBatch.h"
#include "archive/SqliteArchive.h"
#include "support/ManyBatchesFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The best of five runs of vornell-cli, in seconds; prepare runs before each; negative when one failed.
double CliSeconds(const QStringList &args, const std::function<void()> &prepare = {})
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        if (prepare)
            prepare();
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(VORNELL_CLI), args);
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return -1;
        best = qMin(best, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

// 10,000 batches of 100 readings: made on a file system in memory, where a commit costs no disk
// flush, then copied to the disk the list is timed on.
bool MakeLargeArchive(const QString &target)
{
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir memory((QFileInfo(shm).isDir() ? shm : QDir::tempPath()) + QStringLiteral("/bench_archive-XXXXXX"));
    const QString file = memory.filePath(QStringLiteral("large.sqlite"));
    {
        TSqliteArchive archive(file);
        TMeterSource meter{std::make_shared<TDeviceInfo>(Meter(QString::fromLatin1(NewerFirmware), true))};
        for (int i = 1; i <= 10000; ++i) {
            meter.Batches().Clear();
            TBatch &batch = *AddBatch(meter.Batches(), 100, QStringLiteral("TANK %1").arg(i), i);
            batch.FCreationDateTime += i / 24.0;
            meter.Adopt(batch);
            archive.Add(ArchiveRecordOf(batch));
        }
    }
    QFile::remove(target);
    return QFile::copy(file, target);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    UserLocale::SetCurrent(PointLocale());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hundred.csv"));
    const QString db = dir.filePath(QStringLiteral("add.sqlite"));
    if (!WriteManyBatchesFile(file, 100, 100))
        return 1;
    const double addSeconds =
        CliSeconds({QStringLiteral("--archive"), db, QStringLiteral("archive"), QStringLiteral("add"), file}, [&] {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(db + QLatin1String(suffix));
        });

    const QString large = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("large.sqlite"));
    if (!MakeLargeArchive(large))
        return 1;
    const double listSeconds =
        CliSeconds({QStringLiteral("--archive"), large, QStringLiteral("archive"), QStringLiteral("list"),
                    QStringLiteral("--name"), QStringLiteral("TANK 99")});
    std::printf("archive add of 100 batches x 100 readings, empty archive\t%.3f s\tgoal 1 s\n", addSeconds);
    std::printf("archive list --name over 10,000 batches x 100 readings\t%.3f s\tgoal 0.2 s\n", listSeconds);
    Figure("vornell-cli archive add, 100 batches x 100 readings, whole process", addSeconds, "s", "goal", 1, "<= 1");
    Figure("vornell-cli archive list --name, 10,000 batches, whole process", listSeconds, "s", "goal", 0.2, "<= 1");
    return addSeconds > 0 && addSeconds < 1 && listSeconds > 0 && listSeconds < 0.2 ? 0 : 1;
}
