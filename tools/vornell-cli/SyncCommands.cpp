// vornell-cli archive sync and init-server: the laptop's archive and the team archive on the server
// kept in step, and the server made ready for them; --team lets the reading commands read the server.
#include "Commands.h"
#include "archive/ArchiveSync.h"
#include "archive/PostgresArchive.h"

namespace {

QString Batches(int count)
{
    return count == 1 ? QStringLiteral("1 batch") : QStringLiteral("%1 batches").arg(count);
}

} // namespace

void TakeTeamOption(CliContext &c, const QString &subcommand)
{
    if (!TakeFlag(c.Args, QStringLiteral("--team")))
        return;
    static const QStringList reading = {QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("export"),
                                        QStringLiteral("report")};
    if (!reading.contains(subcommand))
        throw UsageError(QStringLiteral("--team is for list, show, export and report: batches are archived on the "
                                        "laptop first and reach the team archive with sync"));
    c.Team = std::make_shared<TPostgresArchive>(c.Server);
}

int ArchiveSyncCommand(CliContext &c)
{
    CheckArguments(c.Args, 0);
    TArchiveStore &local = StoreOf(c);
    TArchiveSync progress;
    try {
        TPostgresArchive server(c.Server);
        SyncArchives(local, server, progress);
    } catch (const std::exception &e) {
        QString message = MessageOf(e);
        if (progress.Fetched > 0 || progress.Sent > 0)
            message += QStringLiteral("\r\nBefore that, %1 fetched and %2 sent.")
                           .arg(Batches(progress.Fetched), Batches(progress.Sent));
        throw Error(message + QStringLiteral("\r\nThe local archive %1 keeps every batch; the next sync goes on "
                                             "from here.")
                                  .arg(local.Location()));
    }
    Out(QStringLiteral("%1 fetched from the team archive, %2 sent to it.")
            .arg(Batches(progress.Fetched), Batches(progress.Sent)));
    return 0;
}

int ArchiveInitServerCommand(CliContext &c)
{
    CheckArguments(c.Args, 0);
    const int found = TPostgresArchive::InitServer(c.Server);
    const QString server = c.Server.trimmed();
    if (found == TPostgresArchive::SchemaVersion)
        Out(QStringLiteral("The team archive %1 was ready already (schema %2).").arg(server).arg(found));
    else
        Out(QStringLiteral("The team archive %1 is ready (schema %2, was %3); the roles vornell_inspector and "
                           "vornell_reader are set up.")
                .arg(server)
                .arg(TPostgresArchive::SchemaVersion)
                .arg(found));
    return 0;
}
