// The inspection details of the batch window: entered in their dialog, kept for the batch (a window of
// the same batch read again shows them), refused when an amount is no number, printed in the report;
// and the password of the signing key asked once at the start.
#include "app/BatchDetails.h"
#include "app/ReportCommands.h"
#include "app/SigningKey.h"
#include "app/frmInspectionDetails.h"
#include "app/frmViewBatch.h"
#include "model/Batches.h"
#include "model/DeviceInfo.h"
#include "signing/FileSigner.h"
#include "signing/SigningKeys.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

std::unique_ptr<TBatch> Batch()
{
    auto info = std::make_shared<TDeviceInfo>();
    info->SetSoftwareVersion(QStringLiteral("V2.07"));
    info->SerialNumber = QStringLiteral("TV0042");
    info->Valid = true;
    auto b = std::make_unique<TBatch>(3);
    b->SetName(QStringLiteral("DECK"));
    b->SetMaxReadings(100);
    b->SetCreationDateTime(EncodeDate(2026, 3, 2));
    b->AddReading(0, 40, EncodeDate(2026, 3, 2), 20.0f, false, false);
    b->FReadingCount = 1;
    b->FReadingsLoaded = true;
    b->FDeviceInfo = info;
    return b;
}

// Runs f on the next modal dialog once it shows.
template <typename Dialog> void OnNextDialog(const std::function<void(Dialog &)> &f)
{
    QTimer::singleShot(0, [f] {
        auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        QVERIFY(d);
        f(*d);
    });
}

QString Pdftotext(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestDetails : public QObject {
    Q_OBJECT
private slots:
    void detailsEnteredInTheWindowGoIntoItsReport();
    void signingPasswordAskedAgainWhenWrong();
};

void TestDetails::detailsEnteredInTheWindowGoIntoItsReport()
{
    ScriptedPrompts prompts;
    auto batch = Batch();
    TfrmViewBatch window(nullptr, batch.get(), prompts);
    window.show();
    bool refused = false;
    OnNextDialog<TfrmInspectionDetails>([&](TfrmInspectionDetails &d) {
        QCOMPARE(d.edtStandard->text(), QStringLiteral("ISO 8502-6 / ISO 8502-9"));
        QCOMPARE(d.fedtPatchArea->text(), QStringLiteral("1250"));
        d.edtProject->setText(QStringLiteral("Ferry deck"));
        d.edtClient->setText(QStringLiteral("Nordic Lines"));
        d.edtInspector->setText(QStringLiteral("Ann Lee"));
        d.txtRemarks->setPlainText(QStringLiteral("Wet patches near the hatch"));
        d.fedtWaterVolume->setText(QStringLiteral("none"));
        d.accept(); // refused: the dialog stays with a warning
        refused = d.isVisible();
        d.fedtWaterVolume->setText(QStringLiteral("10"));
        d.accept();
    });
    window.btnDetails->click();
    QVERIFY(refused);
    QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("Water volume has to be a number above 0.")});
    // The same batch read again (a new object) has them.
    const TInspectionDetails kept = BatchDetails(*Batch());
    QCOMPARE(kept.Project, QStringLiteral("Ferry deck"));
    QCOMPARE(kept.WaterVolume, 10.0);
    QCOMPARE(kept.PatchArea, 1250.0);

    // Cancel leaves them as they were.
    OnNextDialog<TfrmInspectionDetails>([](TfrmInspectionDetails &d) {
        d.edtProject->setText(QStringLiteral("changed"));
        d.reject();
    });
    window.btnDetails->click();
    QCOMPARE(BatchDetails(*batch).Project, QStringLiteral("Ferry deck"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("deck.pdf"));
    prompts.Files << pdf;
    QString lastSave;
    ReportBatch(TReportOutput::Pdf, *batch, 100, &window, prompts, lastSave);
    const QString text = Pdftotext(pdf);
    for (const QString &expected :
         {QStringLiteral("Ferry deck"), QStringLiteral("Nordic Lines"), QStringLiteral("Ann Lee"),
          QStringLiteral("Wet patches near the hatch"), QStringLiteral("10 ml"),
          QStringLiteral("All readings within the limit of 100 mg/m²")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
}

void TestDetails::signingPasswordAskedAgainWhenWrong()
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("minisign.key"));
    const TSecretKey key = NewSecretKey();
    {
        QFile f(keyFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(SecretKeyFileText(key, "right", {524288, 16777216}));
    }
    const QString ini = dir.filePath(QStringLiteral("vornell.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Signing]\nSecretKey=" + keyFile.toUtf8() + "\n");
    }
    ScriptedPrompts prompts;
    QStringList asked;
    // A wrong password first, then the right one: the dialog says why it asks again.
    const std::function<void(QInputDialog &)> answer = [&](QInputDialog &d) {
        asked << d.labelText();
        QCOMPARE(d.textEchoMode(), QLineEdit::Password);
        d.setTextValue(asked.size() == 1 ? QStringLiteral("wrong") : QStringLiteral("right"));
        if (asked.size() == 1)
            QTimer::singleShot(0, [&] { OnNextDialog(answer); });
        d.accept();
    };
    OnNextDialog(answer);
    UnlockSigningKey(nullptr, ini, prompts);
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[1].startsWith(QStringLiteral("Wrong password for the secret key.")));
    QVERIFY(RunSigner());
    QCOMPARE(RunSigner()->KeyId(), KeyIdText(key.KeyId));
    QVERIFY(prompts.Messages.isEmpty());

    // Cancelled: said, and nothing signs.
    SetRunSigner(nullptr);
    OnNextDialog<QInputDialog>([](QInputDialog &d) { d.reject(); });
    UnlockSigningKey(nullptr, ini, prompts);
    QVERIFY(!RunSigner());
    QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("No password was given.\r\nThe reports and files saved in "
                                                         "this run are not signed.")});
}

QTEST_MAIN(TestDetails)
#include "tst_details.moc"
