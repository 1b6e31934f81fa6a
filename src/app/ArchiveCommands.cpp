#include "app/ArchiveCommands.h"

#include "app/frmArchive.h"
#include "archive/ArchiveSource.h"
#include "archive/ArchivedBatch.h"
#include "device/Communication.h"
#include "files/FileSource.h"
#include "files/StatusLine.h"
#include "model/DeviceInfo.h"
#include "model/Errors.h"
#include "model/Prompts.h"

namespace {

QString ArchiveFileFromSettings(const QString &settingsFile)
{
    const TArchiveSettings settings = LoadArchiveSettings(settingsFile);
    return settings.Enabled ? ArchiveFileOf(settings) : QString();
}

} // namespace

TArchiveCommands::TArchiveCommands(const QString &settingsFile, TdmCommunication &comm, TMeterSource &meter,
                                   TStatusLine &status, Prompts &prompts, std::function<void(TBatch &)> openBatch)
    : FComm(comm)
    , FMeter(meter)
    , FStatus(status)
    , FPrompts(prompts)
    , FOpenBatch(std::move(openBatch))
    , FSource(std::make_unique<TArchiveSource>())
{
    if (const QString file = ArchiveFileFromSettings(settingsFile); !file.isEmpty())
        FArchive = TArchive(file);
}

TArchiveCommands::~TArchiveCommands()
{
    delete FWindow;
}

void TArchiveCommands::TellFailure()
{
    if (const auto warning = FArchive.Warning()) {
        FStatus.ShowStatus(QStringLiteral("The archive could not be used; batches are not archived."));
        FPrompts.Message(TMsgKind::Warning, *warning, TMsgButtons::Ok);
    }
}

bool TArchiveCommands::HasStore()
{
    if (FArchive.Store())
        return true;
    // Why there is none, when that was not told yet; otherwise that there is none.
    if (const auto warning = FArchive.Warning())
        FPrompts.Message(TMsgKind::Warning, *warning, TMsgButtons::Ok);
    else
        FPrompts.Message(
            TMsgKind::Warning,
            QStringLiteral("No archive is kept in this run (see the [Archive] section of the settings file)."),
            TMsgButtons::Ok);
    return false;
}

void TArchiveCommands::Keep(TBatch &batch)
{
    if (!batch.FImported && (!batch.FReadingsLoaded || !FMeter.DeviceInfo()->Valid))
        return;
    FArchive.Keep(batch);
    TellFailure();
}

void TArchiveCommands::KeepFile(TFileSource &file)
{
    if (!FArchive.Store()) {
        TellFailure();
        return;
    }
    const QString sha256 = FileSha256(file.FileName());
    for (int i = 0; i < file.Batches().Count(); ++i)
        FArchive.Keep(*file.Batches().GetBatch(i), sha256);
    TellFailure();
}

void TArchiveCommands::ArchiveAll()
{
    if (!HasStore())
        return;
    try {
        TMeterSource meter(FMeter.DeviceInfo());
        FComm.ReadBatches(meter.Batches());
        if (!FMeter.DeviceInfo()->Valid)
            FMeter.SetDeviceInfo(FComm.ReadDeviceInfo());
        meter.SetDeviceInfo(FMeter.DeviceInfo());
        int stored = 0;
        const int count = meter.Batches().Count();
        for (int i = 0; i < count && FArchive.Store(); ++i) {
            TBatch &batch = *meter.Batches().GetBatch(i);
            FStatus.ShowStatus(
                QStringLiteral("Archiving batch %1 of %2: %3").arg(i + 1).arg(count).arg(batch.FName.trimmed()));
            FComm.ReadBatchReadings(batch);
            if (const auto added = FArchive.Keep(batch); added && added->Stored)
                ++stored;
        }
        TellFailure();
        FStatus.ShowStatus(QStringLiteral("%1 batches archived, %2 of them new.").arg(count).arg(stored));
    } catch (const std::exception &e) {
        FStatus.ClearStatus();
        FPrompts.Message(TMsgKind::Warning,
                         QStringLiteral("The batches could not be archived.\r\nMessage: ") + MessageOf(e),
                         TMsgButtons::Ok);
    }
}

void TArchiveCommands::Browse(QWidget *parent, TAcceptanceLimit limit)
{
    if (!HasStore())
        return;
    if (!FWindow) {
        FWindow = new TfrmArchive(*FArchive.Store(), limit, parent);
        FWindow->OnOpen = [this](qint64 id) { Open(id); };
    }
    FWindow->Search();
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void TArchiveCommands::Open(qint64 id)
{
    try {
        const auto record = FArchive.Store()->Load(id);
        if (!record)
            throw Error(QStringLiteral("The archive holds no batch %1.").arg(id));
        FOpenBatch(FSource->Open(*record));
    } catch (const std::exception &e) {
        FPrompts.Message(TMsgKind::Warning,
                         QStringLiteral("The window to show the batch data could not be created.\r\nMessage: ") +
                             MessageOf(e),
                         TMsgButtons::Ok);
    }
}
