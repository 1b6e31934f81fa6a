#pragma once
// The application's archive: batches kept as they arrive (read from the meter, imported), the whole
// meter archived in one go, and the Archive window. A failure of the archive is told once, in the
// status line and a warning; the work it sits beside goes on.

#include "archive/Archive.h"
#include "model/BatchStatistics.h"

#include <QPointer>
#include <functional>
#include <memory>

class Prompts;
class QWidget;
class TArchiveSource;
class TBatch;
class TFileSource;
class TMeterSource;
class TStatusLine;
class TdmCommunication;
class TfrmArchive;

class TArchiveCommands {
public:
    // Opens the archive the settings file names. openBatch shows an archived batch in a batch window.
    TArchiveCommands(const QString &settingsFile, TdmCommunication &comm, TMeterSource &meter, TStatusLine &status,
                     Prompts &prompts, std::function<void(TBatch &)> openBatch);
    ~TArchiveCommands();

    // A meter batch whose readings and record came in.
    void Keep(TBatch &batch);
    // Every batch of an imported file, with the file's SHA-256.
    void KeepFile(TFileSource &file);
    // Batches > Archive All: every batch of the meter with its readings.
    void ArchiveAll();
    // Archive > Browse Archive...: the Archive window, in front.
    void Browse(QWidget *parent, TAcceptanceLimit limit);

private:
    void TellFailure();
    // Whether the archive is open; tells the user when it is not.
    bool HasStore();
    void Open(qint64 id);
    TArchive FArchive;
    TdmCommunication &FComm;
    TMeterSource &FMeter;
    TStatusLine &FStatus;
    Prompts &FPrompts;
    std::function<void(TBatch &)> FOpenBatch;
    std::unique_ptr<TArchiveSource> FSource;
    QPointer<TfrmArchive> FWindow;
};
