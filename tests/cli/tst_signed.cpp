// Signed reports and batch files from the outside: vornell-cli signs, the independent minisign tool
// checks, and the other way round; the report's text read back with pdftotext.
#include "support/CliRun.h"
#include "support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Fixture = QStringLiteral(FIXTURES "/files/newer_firmware_bresle.CSV");

int Minisign(const QStringList &args, const QByteArray &input = {}, QString *output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(MINISIGN), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray Read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One byte of the file changed, then put back.
void FlipByte(const QString &file, qsizetype at)
{
    QByteArray bytes = Read(file);
    bytes[at] = char(bytes[at] ^ 0x20);
    Write(file, bytes);
}

QString Pdftotext(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A key pair of minisign's own making, without a password.
struct TMinisignKey {
    QString Public, Secret, KeyId;
};

TMinisignKey MakeKey(const QTemporaryDir &dir)
{
    TMinisignKey key{dir.filePath(QStringLiteral("m.pub")), dir.filePath(QStringLiteral("m.key")), {}};
    Minisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), key.Public, QStringLiteral("-s"),
              key.Secret});
    key.KeyId = QString::fromLatin1(Read(key.Public).split('\n')[0]).section(QLatin1Char(' '), -1);
    return key;
}

} // namespace

class TestSigned : public QObject {
    Q_OBJECT
private slots:
    void signedReportCheckedByMinisign();
    void signedBatchFilesCheckedByMinisign_data();
    void signedBatchFilesCheckedByMinisign();
    void keyOfOursSignsInMinisign();
    void wrongPasswordWritesNothing();
    void settingsKeySignsWithoutOption();
    void signatureNeverWritesOverAnInput();
};

void TestSigned::signedReportCheckedByMinisign()
{
    QTemporaryDir dir;
    const TMinisignKey key = MakeKey(dir);
    const QString pdf = dir.filePath(QStringLiteral("R.pdf"));
    const Run run = Cli({QStringLiteral("report"),
                         QStringLiteral("--sign"),
                         key.Secret,
                         QStringLiteral("--limit"),
                         QStringLiteral("20"),
                         QStringLiteral("--number"),
                         QStringLiteral("R-2026-017"),
                         QStringLiteral("--project"),
                         QStringLiteral("Tank farm east"),
                         QStringLiteral("--client"),
                         QStringLiteral("Harbour Oil BV"),
                         QStringLiteral("--structure"),
                         QStringLiteral("Tank T-3"),
                         QStringLiteral("--location"),
                         QStringLiteral("Shell ring 2, north"),
                         QStringLiteral("--inspector"),
                         QStringLiteral("Ann Lee"),
                         QStringLiteral("--remarks"),
                         QStringLiteral("Blasted to Sa 2.5 the day before"),
                         QStringLiteral("--patch-area"),
                         QStringLiteral("1250"),
                         QStringLiteral("--water-volume"),
                         QStringLiteral("3"),
                         QStringLiteral("--output"),
                         pdf,
                         Fixture});
    QCOMPARE(run.Status, 0);

    QString said;
    QCOMPARE(Minisign({QStringLiteral("-Vm"), pdf, QStringLiteral("-p"), key.Public}, {}, &said), 0);
    QVERIFY2(said.contains(QStringLiteral("Trusted comment: report R-2026-017; inspector Ann Lee; signed ")),
             qPrintable(said));

    const QString text = Pdftotext(pdf);
    for (const QString &expected :
         {QStringLiteral("Report number R-2026-017"), QStringLiteral("Tank farm east"),
          QStringLiteral("Harbour Oil BV"), QStringLiteral("Tank T-3"), QStringLiteral("Shell ring 2, north"),
          QStringLiteral("Ann Lee"), QStringLiteral("Blasted to Sa 2.5 the day before"),
          QStringLiteral("ISO 8502-6 / ISO 8502-9"), QStringLiteral("1250 mm²"), QStringLiteral("3 ml"),
          QStringLiteral("2 of 3 readings above the limit of 20 mg/m²"), QStringLiteral("Bresle offset"),
          QStringLiteral("12.0 mg/m²"), QStringLiteral("Signature of the inspector"),
          QStringLiteral("Signature of the client"), QStringLiteral("key ID ") + key.KeyId,
          QStringLiteral("minisign -Vm R.pdf -P ")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(QRegularExpression(QStringLiteral("Validation Date +\\S.*2012")).match(text).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("Service Date +\\S.*2011")).match(text).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("Readings since validation +12")).match(text).hasMatch());

    const Run good = Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), key.Public, pdf});
    QCOMPARE(good.Status, 0);
    QVERIFY2(good.Out.startsWith(pdf + QStringLiteral("\tSignature good (key ID ") + key.KeyId +
                                 QStringLiteral(", trusted comment report R-2026-017; inspector Ann Lee; signed ")),
             qPrintable(good.Out));

    // One byte of the PDF, or of the trusted comment: minisign and we say no.
    FlipByte(pdf, Read(pdf).size() / 2);
    QVERIFY(Minisign({QStringLiteral("-Vm"), pdf, QStringLiteral("-p"), key.Public}) != 0);
    const Run bad = Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), key.Public, pdf});
    QCOMPARE(bad.Status, 1);
    QCOMPARE(bad.Out, pdf + QStringLiteral("\tSignature bad\n"));
    FlipByte(pdf, Read(pdf).size() / 2);
    const QString signature = pdf + QStringLiteral(".minisig");
    const QByteArray original = Read(signature);
    Write(signature, QByteArray(original).replace("Ann Lee", "Ann Lea"));
    QVERIFY(Minisign({QStringLiteral("-Vm"), pdf, QStringLiteral("-p"), key.Public}) != 0);
    QCOMPARE(Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), key.Public, pdf}).Status, 1);
    // Cut short, and made with another key.
    Write(signature, original.left(original.size() - 20));
    QVERIFY(Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), key.Public, pdf})
                .Out.contains(QStringLiteral("Signature bad (the signature file is damaged)")));
    QTemporaryDir other;
    const TMinisignKey otherKey = MakeKey(other);
    Write(signature, original);
    const Run foreign = Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), otherKey.Public, pdf});
    QCOMPARE(foreign.Status, 1);
    QVERIFY(foreign.Out.contains(QStringLiteral("Signature bad (made with another key, key ID ") + key.KeyId));
}

void TestSigned::signedBatchFilesCheckedByMinisign_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("comma-separated") << QStringLiteral("batch.csv");
    QTest::newRow("workbook") << QStringLiteral("batch.xls");
}

void TestSigned::signedBatchFilesCheckedByMinisign()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const TMinisignKey key = MakeKey(dir);
    SimProcess sim;
    const QString file = dir.filePath(name);
    QCOMPARE(Cli({QStringLiteral("--device"), sim.Path, QStringLiteral("export"), QStringLiteral("--all"),
                  QStringLiteral("--sign"), key.Secret, file})
                 .Status,
             0);
    QString said;
    QCOMPARE(Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-p"), key.Public}, {}, &said), 0);
    QVERIFY2(said.contains(QStringLiteral("Trusted comment: batch check codes ")), qPrintable(said));
    // The file itself is what it always was: its batches pass as before.
    const Run verified = Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), key.Public, file});
    QCOMPARE(verified.Status, 0);
    QVERIFY(verified.Out.contains(QStringLiteral("\tPassed\n")));
    FlipByte(file, 100);
    QVERIFY(Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-p"), key.Public}) != 0);
    QCOMPARE(Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), key.Public, file}).Status, 1);
}

void TestSigned::keyOfOursSignsInMinisign()
{
    QTemporaryDir dir;
    const QString password = dir.filePath(QStringLiteral("password"));
    Write(password, "a long passphrase\n");
    const Run made = Cli({QStringLiteral("key"), QStringLiteral("new"), QStringLiteral("--output"), dir.path(),
                          QStringLiteral("--password-file"), password});
    QCOMPARE(made.Status, 0);
    const QString secret = dir.filePath(QStringLiteral("minisign.key"));
    const QString pub = dir.filePath(QStringLiteral("minisign.pub"));
    QCOMPARE(QFile::permissions(secret) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(made.Out.contains(QStringLiteral("minisign -Vm FILE -P ") + QString::fromLatin1(Read(pub).split('\n')[1])));
    // A second one would replace the first: refused.
    QCOMPARE(Cli({QStringLiteral("key"), QStringLiteral("new"), QStringLiteral("--output"), dir.path(),
                  QStringLiteral("--password-file"), password})
                 .Status,
             2);

    const QString file = dir.filePath(QStringLiteral("notes.csv"));
    QVERIFY(QFile::copy(Fixture, file));
    QCOMPARE(Minisign({QStringLiteral("-S"), QStringLiteral("-s"), secret, QStringLiteral("-m"), file,
                       QStringLiteral("-t"), QStringLiteral("by minisign")},
                      "a long passphrase\n"),
             0);
    const Run checked = Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), pub, file});
    QCOMPARE(checked.Status, 0);
    QVERIFY2(checked.Out.contains(QStringLiteral("trusted comment by minisign)")), qPrintable(checked.Out));
    QCOMPARE(Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-p"), pub}), 0);
}

void TestSigned::wrongPasswordWritesNothing()
{
    QTemporaryDir dir;
    const QString password = dir.filePath(QStringLiteral("password"));
    Write(password, "right\n");
    Minisign({QStringLiteral("-G"), QStringLiteral("-p"), dir.filePath(QStringLiteral("k.pub")), QStringLiteral("-s"),
              dir.filePath(QStringLiteral("k.key"))},
             "right\nright\n");
    Write(password, "wrong\n");
    const QString pdf = dir.filePath(QStringLiteral("R.pdf"));
    const Run run = Cli({QStringLiteral("report"), QStringLiteral("--sign"), dir.filePath(QStringLiteral("k.key")),
                         QStringLiteral("--password-file"), password, QStringLiteral("--output"), pdf, Fixture});
    QCOMPARE(run.Status, 2);
    QVERIFY2(run.Err.contains(QStringLiteral("Wrong password for the secret key.")), qPrintable(run.Err));
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!QFile::exists(pdf + QStringLiteral(".minisig")));

    // A file that is no key at all: said as such.
    const Run foreign =
        Cli({QStringLiteral("report"), QStringLiteral("--sign"), Fixture, QStringLiteral("--output"), pdf, Fixture});
    QCOMPARE(foreign.Status, 2);
    QVERIFY(foreign.Err.contains(QStringLiteral("The secret key file is damaged or is no minisign secret key.")));
    QVERIFY(!QFile::exists(pdf));
    // An unsigned file checked with a key is no good file either.
    const Run unsigned_ =
        Cli({QStringLiteral("verify"), QStringLiteral("--public-key"), dir.filePath(QStringLiteral("k.pub")), Fixture});
    QCOMPARE(unsigned_.Status, 1);
    QVERIFY(unsigned_.Out.startsWith(Fixture + QStringLiteral("\tNot signed\n")));
}

void TestSigned::settingsKeySignsWithoutOption()
{
    // A copy of the program keeps the application's settings file beside itself.
    QTemporaryDir dir;
    const TMinisignKey key = MakeKey(dir);
    const QString program = dir.filePath(QStringLiteral("vornell-cli"));
    QVERIFY(QFile::copy(QStringLiteral(VORNELL_CLI), program));
    Write(dir.filePath(QStringLiteral("vornell.ini")),
          "[Signing]\nSecretKey=" + key.Secret.toUtf8() + "\nInspector=Bo Berg\n");
    const QString pdf = dir.filePath(QStringLiteral("R.pdf"));
    QCOMPARE(Cli({QStringLiteral("report"), QStringLiteral("--output"), pdf, Fixture}, program).Status, 0);
    QString said;
    QCOMPARE(Minisign({QStringLiteral("-Vm"), pdf, QStringLiteral("-p"), key.Public}, {}, &said), 0);
    QVERIFY2(said.contains(QStringLiteral("report of batch check codes 2B62206B; inspector Bo Berg; signed ")),
             qPrintable(said));
}

void TestSigned::signatureNeverWritesOverAnInput()
{
    // The report's signature would take the name of the batch file it is made from.
    QTemporaryDir dir;
    const TMinisignKey key = MakeKey(dir);
    const QString input = dir.filePath(QStringLiteral("R.pdf.minisig"));
    QVERIFY(QFile::copy(Fixture, input));
    const QByteArray before = Read(input);
    const Run run = Cli({QStringLiteral("report"), QStringLiteral("--sign"), key.Secret, QStringLiteral("--output"),
                         dir.filePath(QStringLiteral("R.pdf")), input});
    QCOMPARE(run.Status, 2);
    QVERIFY2(run.Err.contains(QStringLiteral("would write over its input file")), qPrintable(run.Err));
    QCOMPARE(Read(input), before);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("R.pdf"))));
}

QTEST_GUILESS_MAIN(TestSigned)
#include "tst_signed.moc"
