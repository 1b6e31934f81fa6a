// minisign's key and signature files: what we write the minisign tool accepts, what it writes we read,
// and every damaged, foreign or mismatched input ends in its own message, never in a signature.
#include "files/SheetFile.h"
#include "model/Errors.h"
#include "signing/FileSigner.h"
#include "signing/Signature.h"
#include "signing/SigningKeys.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Cheap limits: the file declares them, so minisign reads such keys as it reads its own.
const TKdfLimits Quick{524288, 16777216};

struct TRun {
    int Status = -1;
    QString Out;
};

TRun Minisign(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(MINISIGN), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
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
    QCOMPARE(f.write(bytes), bytes.size());
}

QString Raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return MessageOf(e);
    }
    return {};
}

// The signature's four lines, one of them changed.
QByteArray WithLine(const QByteArray &signature, int line, const QByteArray &text)
{
    QList<QByteArray> lines = signature.split('\n');
    lines[line] = text;
    return lines.join('\n');
}

} // namespace

class TestSigning : public QObject {
    Q_OBJECT
private slots:
    void init() { SetRunSigner(nullptr); }
    void cleanup() { SetRunSigner(nullptr); }

    void signatureChecksItsContentAndComment_data();
    void signatureChecksItsContentAndComment();
    void publicKeyFileAndLineReadAlike();
    void secretKeyOpensWithItsPasswordOnly();
    void damagedOrForeignKeyFilesAreRefused_data();
    void damagedOrForeignKeyFilesAreRefused();
    void minisignChecksOurSignatures();
    void ourSignatureWithMinisignsKey();
    void minisignSignsWithOurKey();
    void savedFileAndSignatureReplacedTogether();
};

void TestSigning::signatureChecksItsContentAndComment_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("expected");
    // 0 none; 1 a byte of the content; 2 a byte of the trusted comment; 3 the first signature's last
    // line cut; 4 the signature without its last line; 5 another key; 6 an empty file; 7 the untrusted
    // comment changed, which is free to change.
    QTest::newRow("as signed") << 0 << int(TSignatureCheck::Good);
    QTest::newRow("content changed") << 1 << int(TSignatureCheck::Bad);
    QTest::newRow("trusted comment changed") << 2 << int(TSignatureCheck::Bad);
    QTest::newRow("signature line cut") << 3 << int(TSignatureCheck::Damaged);
    QTest::newRow("truncated file") << 4 << int(TSignatureCheck::Damaged);
    QTest::newRow("another key") << 5 << int(TSignatureCheck::OtherKey);
    QTest::newRow("empty") << 6 << int(TSignatureCheck::Damaged);
    QTest::newRow("untrusted comment changed") << 7 << int(TSignatureCheck::Good);
}

void TestSigning::signatureChecksItsContentAndComment()
{
    QFETCH(int, change);
    QFETCH(int, expected);
    const TSecretKey key = NewSecretKey();
    QByteArray content("Serial Number,,,,TV1234\r\nBatch Check Code,,,,'2B62206B\r\n");
    QByteArray signature = SignContent(key, content, QStringLiteral("report 7; inspector Ann Lee\r\nsecond line"));
    TPublicKey checker = key.Public();
    switch (change) {
    case 1:
        content[10] = char(content[10] ^ 1);
        break;
    case 2:
        signature = WithLine(signature, 2, signature.split('\n')[2].replace("Ann", "Anne"));
        break;
    case 3:
        signature = WithLine(signature, 1, signature.split('\n')[1].left(40));
        break;
    case 4:
        signature = signature.left(signature.lastIndexOf('\n', signature.size() - 2) + 1);
        break;
    case 5:
        checker = NewSecretKey().Public();
        break;
    case 6:
        signature.clear();
        break;
    case 7:
        signature = WithLine(signature, 0, "untrusted comment: anything at all");
        break;
    }
    const TSignatureCheck check = CheckSignature(checker, content, signature);
    QCOMPARE(int(check.State), expected);
    if (expected == TSignatureCheck::Good) {
        // One line, as signed.
        QCOMPARE(check.TrustedComment, QStringLiteral("report 7; inspector Ann Lee  second line"));
        QCOMPARE(check.KeyId, KeyIdText(key.KeyId));
    }
}

void TestSigning::publicKeyFileAndLineReadAlike()
{
    const TPublicKey key = NewSecretKey().Public();
    const QByteArray file = PublicKeyFileText(key);
    QVERIFY(file.startsWith("untrusted comment: minisign public key " + KeyIdText(key.KeyId).toLatin1() + "\n"));
    for (const QByteArray &text : {file, PublicKeyLine(key).toLatin1()}) {
        const TPublicKey read = ReadPublicKey(text);
        QCOMPARE(read.KeyId, key.KeyId);
        QCOMPARE(read.Key, key.Key);
    }
    // The key ID is the little-endian number, as minisign prints it: no leading zeros.
    QCOMPARE(KeyIdText(QByteArray::fromHex("78482360832c8102")), QStringLiteral("2812C8360234878"));
}

void TestSigning::secretKeyOpensWithItsPasswordOnly()
{
    const TSecretKey key = NewSecretKey();
    const QByteArray file = SecretKeyFileText(key, "right horse", Quick);
    QVERIFY(SecretKeyHasPassword(file));
    int asked = 0;
    const TSecretKey read = ReadSecretKey(file, [&] {
        ++asked;
        return QByteArray("right horse");
    });
    QCOMPARE(asked, 1);
    QCOMPARE(read.Key, key.Key);
    QCOMPARE(read.KeyId, key.KeyId);
    QCOMPARE(Raised([&] { ReadSecretKey(file, [] { return QByteArray("wrong horse"); }); }),
             QStringLiteral("Wrong password for the secret key."));
    QCOMPARE(Raised([&] { SecretKeyFileText(key, {}, Quick); }), QStringLiteral("The secret key needs a password."));
}

void TestSigning::damagedOrForeignKeyFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    const TSecretKey key = NewSecretKey();
    const QByteArray good = SecretKeyFileText(key, "pw", Quick);
    const QList<QByteArray> lines = good.split('\n');
    QByteArray body = QByteArray::fromBase64(lines[1]);
    const auto withBody = [&](const QByteArray &b) { return lines[0] + '\n' + b.toBase64() + '\n'; };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("public key file") << PublicKeyFileText(key.Public());
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("not base64") << QByteArray(lines[0] + "\n%%%%\n");
    QTest::newRow("signature file") << SignContent(key, "x", QStringLiteral("c"));
    QByteArray foreign = body;
    foreign[2] = 'X'; // an unknown key derivation
    QTest::newRow("unknown derivation") << withBody(foreign);
    QByteArray greedy = body;
    greedy[2 + 2 + 2 + 32 + 7] = char(0x7f); // scrypt limits no real key asks for
    QTest::newRow("absurd limits") << withBody(greedy);
    QByteArray open = body;
    open[2] = 0;
    open[3] = 0; // marked as not protected, the sealed part still sealed
    QTest::newRow("sealed key marked open") << withBody(open);
}

void TestSigning::damagedOrForeignKeyFilesAreRefused()
{
    QFETCH(QByteArray, text);
    const QString message = Raised([&] { ReadSecretKey(text, [] { return QByteArray("pw"); }); });
    QCOMPARE(message, QStringLiteral("The secret key file is damaged or is no minisign secret key."));
}

void TestSigning::minisignChecksOurSignatures()
{
    QTemporaryDir dir;
    const TSecretKey key = NewSecretKey();
    const QString file = dir.filePath(QStringLiteral("batch.csv"));
    const QByteArray content("Batch Check Code,,,,'2B62206B\r\n");
    Write(file, content);
    Write(SignatureFileOf(file), SignContent(key, content, QStringLiteral("batch check code 2B62206B")));
    const QString pub = PublicKeyLine(key.Public());
    const TRun good = Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-P"), pub});
    QCOMPARE(good.Status, 0);
    QVERIFY2(good.Out.contains(QStringLiteral("Trusted comment: batch check code 2B62206B")), qPrintable(good.Out));
    // A file of ours is read by minisign's -p too.
    Write(dir.filePath(QStringLiteral("k.pub")), PublicKeyFileText(key.Public()));
    QCOMPARE(
        Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-p"), dir.filePath(QStringLiteral("k.pub"))}).Status, 0);

    QByteArray changed = content;
    changed[0] = 'b';
    Write(file, changed);
    QVERIFY(Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-P"), pub}).Status != 0);
    Write(file, content);
    const QByteArray signature = Read(SignatureFileOf(file));
    Write(SignatureFileOf(file), WithLine(signature, 2, "trusted comment: batch check code 2B62206C"));
    QVERIFY(Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-P"), pub}).Status != 0);
}

void TestSigning::ourSignatureWithMinisignsKey()
{
    // With a password, as minisign -G makes it by default (its own, costly limits), and without one.
    for (const bool protectedKey : {true, false}) {
        QTemporaryDir dir;
        const QString pub = dir.filePath(QStringLiteral("m.pub")), sec = dir.filePath(QStringLiteral("m.key"));
        QStringList args{QStringLiteral("-G"), QStringLiteral("-p"), pub, QStringLiteral("-s"), sec};
        if (!protectedKey)
            args << QStringLiteral("-W");
        QCOMPARE(Minisign(args, "its password\nits password\n").Status, 0);
        int asked = 0;
        const TSecretKey key = ReadSecretKey(Read(sec), [&] {
            ++asked;
            return QByteArray("its password");
        });
        QCOMPARE(asked, protectedKey ? 1 : 0);
        // The key ID printed in minisign's public key file is the one we show.
        QVERIFY(Read(pub).startsWith("untrusted comment: minisign public key " + KeyIdText(key.KeyId).toLatin1()));
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        const QByteArray content("%PDF-1.4 a report\n");
        Write(file, content);
        Write(SignatureFileOf(file), SignContent(key, content, QStringLiteral("report 1")));
        QCOMPARE(Minisign({QStringLiteral("-Vm"), file, QStringLiteral("-p"), pub}).Status, 0);
    }
}

void TestSigning::minisignSignsWithOurKey()
{
    QTemporaryDir dir;
    const TSecretKey key = NewSecretKey();
    const QString sec = dir.filePath(QStringLiteral("minisign.key"));
    Write(sec, SecretKeyFileText(key, "our password", Quick));
    const QString file = dir.filePath(QStringLiteral("batch.xls"));
    const QByteArray content("\xd0\xcf\x11\xe0 a workbook");
    Write(file, content);
    const TRun run = Minisign({QStringLiteral("-S"), QStringLiteral("-s"), sec, QStringLiteral("-m"), file,
                               QStringLiteral("-t"), QStringLiteral("signed by minisign")},
                              "our password\n");
    QCOMPARE(run.Status, 0);
    const TSignatureCheck check = CheckSignature(key.Public(), content, Read(SignatureFileOf(file)));
    QCOMPARE(int(check.State), int(TSignatureCheck::Good));
    QCOMPARE(check.TrustedComment, QStringLiteral("signed by minisign"));
}

void TestSigning::savedFileAndSignatureReplacedTogether()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("batch.csv"));
    Write(file, "earlier");
    Write(SignatureFileOf(file), "earlier signature");
    const TSecretKey key = NewSecretKey();
    SetRunSigner(std::make_shared<TFileSigner>(key, QStringLiteral("Ann Lee")));

    WriteFileContent(file, "new content", QStringLiteral("Could not save data to csv file."), std::nullopt, {},
                     {QStringLiteral("batch check code 0BADC0DE"), {}});
    QCOMPARE(Read(file), QByteArray("new content"));
    const TSignatureCheck check = CheckSignature(key.Public(), "new content", Read(SignatureFileOf(file)));
    QCOMPARE(int(check.State), int(TSignatureCheck::Good));
    QVERIFY(check.TrustedComment.startsWith(QStringLiteral("batch check code 0BADC0DE; inspector Ann Lee; signed ")));

    // The signature cannot be written (a folder holds its name): neither file is replaced.
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    Write(other, "earlier");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other.csv.minisig")));
    QCOMPARE(Raised([&] { WriteFileContent(other, "new", QStringLiteral("Could not save data to csv file.")); }),
             QStringLiteral("Could not save data to csv file."));
    QCOMPARE(Read(other), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary file left
}

QTEST_GUILESS_MAIN(TestSigning)
#include "tst_signing.moc"
