#include "signing/FileSigner.h"

#include "model/DateTime.h"
#include "model/Errors.h"
#include "signing/Signature.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <utility>

namespace {

std::shared_ptr<const TFileSigner> &Signer()
{
    static std::shared_ptr<const TFileSigner> signer;
    return signer;
}

} // namespace

TFileSigner::TFileSigner(TSecretKey key, QString inspector)
    : FKey(std::move(key))
    , FInspector(std::move(inspector))
{}

QString TFileSigner::TrustedComment(const TSignedSubject &subject) const
{
    QStringList parts;
    if (!subject.What.isEmpty())
        parts << subject.What;
    const QString inspector =
        subject.Inspector.trimmed().isEmpty() ? FInspector.trimmed() : subject.Inspector.trimmed();
    if (!inspector.isEmpty())
        parts << QStringLiteral("inspector ") + inspector;
    parts << QStringLiteral("signed ") + NowQDateTime().toUTC().toString(Qt::ISODate);
    return parts.join(QStringLiteral("; "));
}

QByteArray TFileSigner::SignatureFor(const QByteArray &content, const TSignedSubject &subject) const
{
    return SignContent(FKey, content, TrustedComment(subject));
}

std::shared_ptr<TFileSigner> UnlockSigner(const QString &keyFile, const std::function<QByteArray()> &password,
                                          const QString &inspector)
{
    QFile file(keyFile);
    // A key file is a few hundred bytes: anything much larger is no key file.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The secret key file %1 cannot be read: %2")
                        .arg(QDir::toNativeSeparators(keyFile), file.errorString()));
    const QByteArray text = file.read(64 * 1024);
    try {
        return std::make_shared<TFileSigner>(ReadSecretKey(text, password), inspector);
    } catch (const WrongPasswordError &) {
        throw;
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(keyFile), e.message()));
    }
}

const TFileSigner *RunSigner()
{
    return Signer().get();
}

void SetRunSigner(std::shared_ptr<const TFileSigner> signer)
{
    Signer() = std::move(signer);
}

QString SignatureFileOf(const QString &fileName)
{
    return fileName + QStringLiteral(".minisig");
}
