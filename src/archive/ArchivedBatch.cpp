#include "archive/ArchivedBatch.h"

#include "files/BatchImport.h"
#include "files/BatchSheet.h"
#include "files/CsvFile.h"
#include "files/FileFormat.h"
#include "files/Sheet.h"
#include "files/SheetFile.h"
#include "files/StatusLine.h"
#include "files/WorkbookFile.h"
#include "model/BatchStatistics.h"
#include "model/Batches.h"
#include "model/DeviceInfo.h"
#include "model/Errors.h"
#include "model/Prompts.h"
#include "model/UserLocale.h"
#include "model/Win1252.h"
#include "xls/XlsWorkbook.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>
#include <cmath>

namespace {

constexpr int SectionColumns = 9;

QByteArray ConventionsJson(const UserLocale &locale)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("decimalSeparator"), QString(locale.DecimalSeparator)},
                                     {QStringLiteral("shortDateFormat"), locale.ShortDateFormat},
                                     {QStringLiteral("timeFormat"), locale.TimeFormat},
                                     {QStringLiteral("name"), locale.Name}})
        .toJson(QJsonDocument::Compact);
}

const Error Damaged()
{
    return Error(QStringLiteral("The archived batch could not be read."));
}

UserLocale ConventionsFromJson(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    const QString separator = o.value(QStringLiteral("decimalSeparator")).toString();
    if (separator.size() != 1)
        throw Damaged();
    UserLocale locale;
    locale.DecimalSeparator = separator.front();
    locale.ShortDateFormat = o.value(QStringLiteral("shortDateFormat")).toString();
    locale.TimeFormat = o.value(QStringLiteral("timeFormat")).toString();
    locale.Name = o.value(QStringLiteral("name")).toString();
    return locale;
}

QByteArray DeviceRecordJson(const TDeviceInfo &i)
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("serialNumber"), i.SerialNumber},
                             {QStringLiteral("softwareVersion"), i.SoftwareVersion},
                             {QStringLiteral("configVersion"), i.ConfigVersion},
                             {QStringLiteral("serviceDate"), i.ServiceDate},
                             {QStringLiteral("validationDate"), i.ValidationDate},
                             {QStringLiteral("g25"), i.G25},
                             {QStringLiteral("alpha"), i.Alpha},
                             {QStringLiteral("deionizedWater"), i.DeionizedWater},
                             {QStringLiteral("servoLifeTime"), i.ServoLifeTime},
                             {QStringLiteral("autoTempComp"), i.AutoTempComp},
                             {QStringLiteral("readingsSinceLastService"), i.ReadingsSinceLastService},
                             {QStringLiteral("readingsSinceLastVal"), i.ReadingsSinceLastVal},
                             {QStringLiteral("gClean"), double(i.GClean)},
                             {QStringLiteral("nrOfReadingsTaken"), i.NrOfReadingsTaken},
                             {QStringLiteral("bresleOffset"), i.BresleOffset},
                             {QStringLiteral("hasBresleOffset"), i.HasBresleOffset},
                         })
        .toJson(QJsonDocument::Compact);
}

// The batch's identity and its readings as measured; the derived figures and the device record
// are left out, so that the same readings from the meter and from a file saved of them agree.
QString ContentHash(const TDeviceInfo &info, const TBatch &batch, const QList<TReadingRow> &rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString &text) {
        hash.addData(text.toUtf8());
        hash.addData(QByteArrayView("\n", 1));
    };
    const auto second = [](TDateTime t) { return QString::number(std::llround(t * 86400.0)); };
    add(info.SerialNumber);
    add(QString::number(batch.FID));
    add(second(batch.FCreationDateTime));
    for (const TReadingRow &row : rows)
        add(QStringLiteral("%1,%2,%3,%4")
                .arg(row.Number)
                .arg(second(row.DateTime))
                .arg(row.Conductivity)
                .arg(QString::number(double(row.Celsius), 'f', 1)));
    return QString::fromLatin1(hash.result().toHex());
}

// The section's sheet, cell for cell as the save built it.
TSheet SectionSheet(const QByteArray &section)
{
    QList<QByteArray> lines = section.split('\n');
    if (lines.isEmpty() || !lines.last().isEmpty())
        throw Damaged();
    lines.removeLast();
    TSheet sheet(SectionColumns, static_cast<int>(lines.size()));
    for (int row = 0; row < lines.size(); ++row) {
        QByteArray line = lines[row];
        if (!line.endsWith('\r'))
            throw Damaged();
        line.chop(1);
        const QStringList cells = SplitCommaText(FromWin1252(line));
        for (int col = 0; col < cells.size() && col < SectionColumns; ++col)
            sheet.SetCell(col, row, cells[col]);
    }
    return sheet;
}

// Restoring asks nothing: the verdict shown is the stored one.
class TNoPrompts : public Prompts {
public:
    TMsgResult Message(TMsgKind, const QString &, TMsgButtons) override { return TMsgResult::Ok; }
    std::optional<QString> OpenFile(const TFileDialog &) override { return std::nullopt; }
    std::optional<QString> SaveFile(const TFileDialog &) override { return std::nullopt; }
    void Beep() override {}
};

} // namespace

TArchiveRecord ArchiveRecordOf(TBatch &batch, const QString &fileSha256)
{
    const TDeviceInfo &info = batch.DeviceInfo();
    TArchiveRecord r;
    r.Uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.SerialNumber = info.SerialNumber;
    r.Firmware = info.SoftwareVersion;
    r.DeviceRecord = DeviceRecordJson(info);
    r.BatchId = batch.FID;
    r.Name = batch.FName;
    r.Created = batch.FCreationDateTime;
    r.MaxReadings = batch.FMaxReadings;
    r.ReadingCount = batch.FReadingCount;
    r.Rows = ReadingRows(batch);
    r.ContentHash = ContentHash(info, batch, r.Rows);
    const int column = JudgedColumn(batch);
    for (const TReadingRow &row : r.Rows)
        if (const auto figure = JudgedFigure(row, column))
            r.HighestFigure = std::max(r.HighestFigure.value_or(*figure), *figure);

    TSheet sheet;
    TQuietStatus quiet;
    BuildBatchSheet(batch, info, sheet, quiet);
    r.Section = SheetToCsv(sheet);
    r.CheckCode = BatchCheckCode(batch, info);
    r.CheckResult = batch.FCheckResult;
    r.Origin = batch.FImported ? TArchiveOrigin::File : TArchiveOrigin::Meter;
    if (batch.FImported)
        r.SourceFile = QFileInfo(batch.FSourceFile).absoluteFilePath();
    r.SourceSha256 = fileSha256;
    r.Conventions = ConventionsJson(batch.Conventions());
    r.SaveConventions = ConventionsJson(UserLocale::Current());

    r.ArchivedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    r.ArchivedBy = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME", qEnvironmentVariable("USERNAME")));
    if (r.ArchivedBy.isEmpty())
        r.ArchivedBy = QDir::home().dirName();
    r.ArchivedOn = QSysInfo::machineHostName();
    return r;
}

TBatch &RestoreBatch(const TArchiveRecord &record, TBatches &into)
{
    TSheet sheet = SectionSheet(record.Section);
    const UserLocale conventions = ConventionsFromJson(record.Conventions);
    const TLocaleInForce inForce(conventions);
    TQuietStatus quiet;
    TNoPrompts prompts;
    TBatchImport import(into, quiet, prompts);
    const int first = into.Count();
    try {
        if (import.ImportBatches(sheet) != 1)
            throw Damaged();
    } catch (const std::exception &) {
        while (into.Count() > first)
            into.Delete(into.GetBatch(into.Count() - 1));
        throw Damaged();
    }
    TBatch &batch = *into.GetBatch(first);
    batch.FCheckResult = record.CheckResult;
    batch.FSourceFile = record.SourceFile;
    batch.FFileConventions = conventions;
    batch.SetSaved(true); // it is kept in the archive: closing the window loses nothing
    return batch;
}

void ExportArchived(const QList<TArchiveRecord> &records, const QString &fileName)
{
    if (records.isEmpty())
        return;
    const TLocaleInForce inForce(ConventionsFromJson(records.first().SaveConventions));
    const bool text = SaveFormat(fileName) == TFileFormat::Csv;
    if (records.size() == 1) {
        // A batch's file carries its creation time, as its first save did.
        const TArchiveRecord &r = records.first();
        if (text)
            WriteFileContent(fileName, r.Section, QStringLiteral("Could not save data to csv file."), r.Created,
                             QStringLiteral("The date could not be set on the batch file."));
        else
            SaveSheetToFile(fileName, r.Name, SectionSheet(r.Section), r.Created);
        return;
    }
    if (text) {
        QByteArray bytes;
        for (const TArchiveRecord &r : records) {
            if (!bytes.isEmpty())
                bytes += CsvSectionSeparator(SectionColumns);
            bytes += r.Section;
        }
        WriteFileContent(fileName, bytes, QStringLiteral("Could not save data to csv file."));
        return;
    }
    XlsWorkbook workbook;
    for (int i = 0; i < records.size(); ++i) {
        if (i > 0)
            workbook.addSheet();
        const TLocaleInForce own(ConventionsFromJson(records[i].SaveConventions));
        FillWorksheet(workbook, i, SectionSheet(records[i].Section), records[i].Name, false);
    }
    WriteFileContent(fileName, workbook.toBytes(), QStringLiteral("Could not save data to xls file."));
}

QString FileSha256(const QString &fileName)
{
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
