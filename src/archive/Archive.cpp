#include "archive/Archive.h"

#include "archive/ArchivedBatch.h"
#include "archive/SqliteArchive.h"
#include "model/Batches.h"
#include "model/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

TArchiveSettings LoadArchiveSettings(const QString &settingsFile)
{
    const QSettings ini(settingsFile, QSettings::IniFormat);
    TArchiveSettings s;
    s.Enabled = ini.value(QStringLiteral("Archive/Enabled"), true).toBool();
    s.File = ini.value(QStringLiteral("Archive/File")).toString();
    s.Server = ini.value(QStringLiteral("Archive/Server")).toString();
    return s;
}

QString DefaultArchiveFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("archive.sqlite"));
}

QString ArchiveFileOf(const TArchiveSettings &settings)
{
    return settings.File.isEmpty() ? DefaultArchiveFile() : settings.File;
}

TArchive::TArchive(const QString &fileName)
{
    try {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        FStore = std::make_unique<TSqliteArchive>(fileName);
    } catch (const std::exception &e) {
        Failed(MessageOf(e));
    }
}

TArchive::TArchive(std::unique_ptr<TArchiveStore> store)
    : FStore(std::move(store))
{}

TArchive::~TArchive() = default;
TArchive::TArchive(TArchive &&) noexcept = default;
TArchive &TArchive::operator=(TArchive &&) noexcept = default;

void TArchive::Failed(const QString &message)
{
    FStore.reset();
    FProblem = message + QStringLiteral("\r\nBatches are not archived in this run; reading and saving go on.");
}

std::optional<TArchiveAdded> TArchive::Keep(TBatch &batch, const QString &fileSha256)
{
    if (!FStore)
        return std::nullopt;
    try {
        return FStore->Add(ArchiveRecordOf(batch, fileSha256));
    } catch (const std::exception &e) {
        Failed(QStringLiteral("The batch %1 could not be archived.\r\n").arg(batch.FName.trimmed()) + MessageOf(e));
    }
    return std::nullopt;
}

std::optional<QString> TArchive::Warning()
{
    if (FProblem.isEmpty() || FTold)
        return std::nullopt;
    FTold = true;
    return FProblem;
}
