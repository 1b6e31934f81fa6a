// vornell-cli archive: the archive's batches listed, shown, saved again and reported; files and the
// meter's batches added to it.
#include "Commands.h"
#include "archive/Archive.h"
#include "archive/ArchivedBatch.h"
#include "device/Communication.h"
#include "model/BatchSource.h"
#include "model/Conversions.h"
#include "model/DeviceInfo.h"
#include "report/InspectionReport.h"

#include <QDate>
#include <QFileInfo>
#include <map>

TArchiveStore &StoreOf(CliContext &c)
{
    if (c.Team)
        return *c.Team;
    if (c.ArchiveFile.isEmpty())
        throw Error(QStringLiteral("No archive is kept (--no-archive, or Enabled=false in the settings file)."));
    TArchiveStore *store = ArchiveOf(c).Store();
    if (!store)
        throw Error(QStringLiteral("The archive could not be opened."));
    return *store;
}

namespace {

TDateTime Day(const QString &text, const QString &option)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        throw UsageError(option + QStringLiteral(" takes a date as YYYY-MM-DD"));
    return EncodeDate(date.year(), date.month(), date.day());
}

// The search options of list and export --all-listed, removed from the arguments.
TArchiveQuery TakeQuery(QStringList &args)
{
    TArchiveQuery query;
    if (const auto since = TakeSingleOption(args, QStringLiteral("--since")))
        query.Since = Day(*since, QStringLiteral("--since"));
    if (const auto until = TakeSingleOption(args, QStringLiteral("--until")))
        query.Until = Day(*until, QStringLiteral("--until")) + 1; // the whole day
    query.Serial = TakeSingleOption(args, QStringLiteral("--serial")).value_or(QString());
    query.Text = TakeSingleOption(args, QStringLiteral("--name")).value_or(QString());
    if (const auto above = TakeSingleOption(args, QStringLiteral("--above")))
        query.Above = StrToInt(*above);
    return query;
}

qint64 ArchiveId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        throw UsageError(QStringLiteral("'%1' is no archive ID").arg(text));
    return id;
}

TArchiveRecord LoadRecord(TArchiveStore &store, qint64 id)
{
    auto record = store.Load(id);
    if (!record)
        throw Error(QStringLiteral("The archive holds no batch %1.").arg(id));
    return std::move(*record);
}

QString SourceText(TArchiveOrigin origin, const QString &file)
{
    return origin == TArchiveOrigin::File ? file : ArchiveOriginText(origin);
}

int List(CliContext &c)
{
    const TArchiveQuery query = TakeQuery(c.Args);
    CheckArguments(c.Args, 0);
    for (const TArchiveEntry &e : StoreOf(c).Find(query))
        Out(QStringLiteral("%1\t%2\t%3\t%4\t%5 %6\t%7\t%8\t%9")
                .arg(e.Id)
                .arg(e.SerialNumber)
                .arg(e.BatchId)
                .arg(e.Name.trimmed(), DateToStr(e.Created), TimeToStr(e.Created))
                .arg(e.ReadingCount)
                .arg(SourceText(e.Origin, e.SourceFile), CheckResultText(e.CheckResult)));
    return 0;
}

int Show(CliContext &c)
{
    CheckArguments(c.Args, 1);
    const TArchiveRecord r = LoadRecord(StoreOf(c), ArchiveId(c.Args.first()));
    Out(QStringLiteral("Archive ID: %1").arg(r.Id));
    Out(QStringLiteral("Identity: ") + r.Uuid);
    if (r.PreviousId)
        Out(QStringLiteral("Version of: %1").arg(*r.PreviousId));
    Out(QStringLiteral("Serial Number: ") + r.SerialNumber);
    Out(QStringLiteral("Software Version: ") + r.Firmware);
    Out(QStringLiteral("Source: ") + SourceText(r.Origin, r.SourceFile));
    if (!r.SourceSha256.isEmpty())
        Out(QStringLiteral("File SHA-256: ") + r.SourceSha256);
    Out(QStringLiteral("Batch Check Code: ") + r.CheckCode);
    Out(QStringLiteral("Archived: %1 by %2 on %3").arg(r.ArchivedAt, r.ArchivedBy, r.ArchivedOn));
    TBatches batches;
    PrintBatch(RestoreBatch(r, batches));
    return 0;
}

int Export(CliContext &c)
{
    const bool listed = TakeFlag(c.Args, QStringLiteral("--all-listed"));
    const TArchiveQuery query = TakeQuery(c.Args);
    QList<qint64> ids;
    while (const auto id = TakeOption(c.Args, QStringLiteral("--id")))
        ids << ArchiveId(*id);
    CheckArguments(c.Args, 1);
    if (listed == !ids.isEmpty())
        throw UsageError(QStringLiteral("either --all-listed or --id ID"));
    TArchiveStore &store = StoreOf(c);
    if (listed) {
        // Oldest first, as the meter lists its batches.
        const QList<TArchiveEntry> entries = store.Find(query);
        for (auto e = entries.rbegin(); e != entries.rend(); ++e)
            ids << e->Id;
    }
    if (ids.isEmpty()) {
        Err(QStringLiteral("The archive holds no such batch; no file was written."));
        return 0;
    }
    QList<TArchiveRecord> records;
    for (qint64 id : ids)
        records << LoadRecord(store, id);
    ExportArchived(records, c.Args.first());
    return 0;
}

int Report(CliContext &c)
{
    const auto limitText = TakeSingleOption(c.Args, QStringLiteral("--limit"));
    const auto output = TakeSingleOption(c.Args, QStringLiteral("--output"));
    if (!output)
        throw UsageError(QStringLiteral("--output OUT.pdf is needed"));
    const TAcceptanceLimit limit = limitText ? TAcceptanceLimit(StrToAcceptanceLimit(*limitText)) : TAcceptanceLimit();
    CheckArguments(c.Args, c.Args.size());
    if (c.Args.isEmpty())
        throw UsageError(QStringLiteral("missing argument"));
    TArchiveStore &store = StoreOf(c);
    TBatches batches;
    QList<TReportBatch> report;
    TReportSources sources;
    sources.Inputs.append({QStringLiteral("the archive ") + store.Location(), QString(), QString()});
    for (const QString &id : c.Args) {
        TBatch &b = RestoreBatch(LoadRecord(store, ArchiveId(id)), batches);
        report.append({&b, b.FCheckCode});
    }
    SaveInspectionReportPdf(*output, report, limit, sources);
    return 0;
}

int Add(CliContext &c)
{
    return ForEachImportedFile(c, [](const QString &file, TBatches &batches) { PrintCheckResults(file, batches); });
}

int Pull(CliContext &c)
{
    CheckArguments(c.Args, 0);
    StoreOf(c);
    TMeterSource meter;
    TBatches &batches = meter.Batches();
    c.Comm.ReadBatches(batches);
    meter.SetDeviceInfo(std::shared_ptr<TDeviceInfo>(c.Comm.ReadDeviceInfo()));
    TArchive &archive = ArchiveOf(c);
    for (int i = 0; i < batches.Count(); ++i) {
        TBatch &batch = *batches.GetBatch(i);
        meter.Adopt(batch);
        c.Comm.ReadBatchReadings(batch);
        const auto added = archive.Keep(batch);
        if (const auto warning = archive.Warning())
            throw Error(*warning);
        Out(QStringLiteral("%1\t%2\t%3")
                .arg(added->Id)
                .arg(batch.FName.trimmed(),
                     added->Stored ? QStringLiteral("archived") : QStringLiteral("already archived")));
    }
    return 0;
}

} // namespace

int ArchiveCommand(CliContext &c)
{
    static const std::map<QString, int (*)(CliContext &)> subcommands = {
        {QStringLiteral("list"), List},
        {QStringLiteral("show"), Show},
        {QStringLiteral("export"), Export},
        {QStringLiteral("report"), Report},
        {QStringLiteral("add"), Add},
        {QStringLiteral("pull"), Pull},
        {QStringLiteral("sync"), ArchiveSyncCommand},
        {QStringLiteral("init-server"), ArchiveInitServerCommand},
    };
    if (c.Args.isEmpty())
        throw UsageError(QStringLiteral("missing archive command"));
    const auto sub = subcommands.find(c.Args.first());
    if (sub == subcommands.end())
        throw UsageError(QStringLiteral("unknown archive command ") + c.Args.first());
    c.Args.removeFirst();
    TakeTeamOption(c, sub->first);
    return sub->second(c);
}
