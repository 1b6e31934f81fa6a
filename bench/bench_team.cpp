// The team archive on a local PostgreSQL server (tests/support/pg-server starts a throwaway one): a
// sync sending 1,000 batches of 100 readings, the same sync again with nothing to do, and archive list
// --team over 100,000 batches. Goals: 20 s, 1 s and 2 s.
#include "Figure.h"
#include "archive/ArchiveSync.h"
#include "archive/ArchivedBatch.h"
#include "archive/PostgresArchive.h"
#include "archive/SqliteArchive.h"
#include "files/FileFixtures.h"
#include "model/BatchSource.h"
#include "support/TeamServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double Seconds(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// The server, started for the run and stopped at its end.
struct Server {
    explicit Server(const QString &state)
        : State(state)
    {
        Started = QProcess::execute(QStringLiteral(PG_SERVER), {QStringLiteral("start"), State}) == 0;
    }
    ~Server() { QProcess::execute(QStringLiteral(PG_SERVER), {QStringLiteral("stop"), State}); }
    QString State;
    bool Started = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const Server server(dir.filePath(QStringLiteral("pg.state")));
    if (!server.Started) {
        std::printf("the PostgreSQL server could not be started (scripts/deps installs it)\n");
        return 1;
    }
    qputenv("VORNELL_PG_STATE", server.State.toLocal8Bit());
    const QString db = FreshDatabase(TeamServer());
    TPostgresArchive::InitServer(db);

    TSqliteArchive local(dir.filePath(QStringLiteral("laptop.sqlite")));
    TMeterSource meter{std::make_shared<TDeviceInfo>(Meter(QString::fromLatin1(NewerFirmware), true))};
    for (int i = 1; i <= 1000; ++i) {
        TBatch &batch = *AddBatch(meter.Batches(), 100, QStringLiteral("TANK %1").arg(i), i);
        meter.Adopt(batch);
        local.Add(ArchiveRecordOf(batch));
    }

    TPostgresArchive team(db);
    QElapsedTimer t;
    t.start();
    TArchiveSync first;
    SyncArchives(local, team, first);
    const double send = Seconds(t);
    t.restart();
    TArchiveSync second;
    SyncArchives(local, team, second);
    const double again = Seconds(t);
    std::printf("sync sending 1,000 batches x 100 readings (%d sent)\t%.3f s\tgoal 20 s\n", first.Sent, send);
    std::printf("the same sync again (%d sent, %d fetched)\t%.3f s\tgoal 1 s\n", second.Sent, second.Fetched, again);

    // 99 copies of each batch's row under identities of their own: 100,000 batches to list.
    ServerQuery(db,
                {QStringLiteral(
                     "INSERT INTO vornell.batch (uuid, content_hash, serial, serial_folded, firmware, device_record,"
                     " batch_id, name, name_folded, created, created_second, max_readings, reading_count,"
                     " highest_figure, check_code, check_result, origin, source_file, source_sha256, conventions,"
                     " save_conventions, section, archived_at, archived_by, archived_on)"
                     " SELECT gen_random_uuid()::text, content_hash || '-' || g, serial, serial_folded, firmware,"
                     " device_record, batch_id + 1000 * g, name, name_folded, created + g, created_second + 86400 * g,"
                     " max_readings, reading_count, highest_figure, check_code, check_result, origin, source_file,"
                     " source_sha256, conventions, save_conventions, section, archived_at, archived_by, archived_on"
                     " FROM vornell.batch, generate_series(1, 99) g"),
                 QStringLiteral("ANALYZE vornell.batch")});
    t.restart();
    const qsizetype found = team.Find({}).size();
    const double find = Seconds(t);
    QProcess list;
    list.setStandardOutputFile(QProcess::nullDevice());
    t.restart();
    list.start(QStringLiteral(VORNELL_CLI), {QStringLiteral("--server"), db, QStringLiteral("archive"),
                                             QStringLiteral("list"), QStringLiteral("--team")});
    list.waitForFinished(600000);
    const double cli = Seconds(t);
    std::printf("search of all %lld batches on the server\t%.3f s\n", static_cast<long long>(found), find);
    std::printf("vornell-cli archive list --team, 100,000 batches\t%.3f s\tgoal 2 s\n", cli);
    Figure("sync 1,000 batches x 100 readings to a local server", send, "s", "goal", 20, "<= 1");
    Figure("sync again, nothing to do", again, "s", "goal", 1, "<= 1");
    Figure("archive list --team of 100,000 batches", cli, "s", "goal", 2, "<= 1");
    const bool ok = first.Sent == 1000 && second.Sent == 0 && found == 100000 && list.exitCode() == 0;
    return ok && send <= 20 && again <= 1 && cli <= 2 ? 0 : 1;
}
