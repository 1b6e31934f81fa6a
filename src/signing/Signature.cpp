#include "signing/Signature.h"

#include "signing/Sodium.h"

#include <sodium.h>

namespace {

constexpr qsizetype IdBytes = 8;
constexpr qsizetype SignatureBytes = crypto_sign_BYTES;
const QByteArray Prehashed("ED");
const QByteArray Legacy("Ed"); // signs the content itself; still checked, never written

QByteArray Hash(const QByteArray &content)
{
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0'); // 64 bytes: BLAKE2b-512
    crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char *>(content.constData()), content.size(), nullptr, 0);
    return hash;
}

QByteArray Sign(const TSecretKey &key, const QByteArray &message)
{
    QByteArray signature(SignatureBytes, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), message.size(),
                         reinterpret_cast<const unsigned char *>(key.Key.constData()));
    return signature;
}

bool Verify(const TPublicKey &key, const QByteArray &signature, const QByteArray &message)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()), message.size(),
                                       reinterpret_cast<const unsigned char *>(key.Key.constData())) == 0;
}

} // namespace

QByteArray SignContent(const TSecretKey &key, const QByteArray &content, const QString &trustedComment)
{
    EnsureSodium();
    QString oneLine = trustedComment;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray comment = oneLine.toUtf8();
    const QByteArray signature = Sign(key, Hash(content));
    const QByteArray global = Sign(key, signature + comment);
    return UntrustedPrefix + QByteArray("signature from Vornell, key ID ") + KeyIdText(key.KeyId).toLatin1() + '\n' +
           (Prehashed + key.KeyId + signature).toBase64() + '\n' + TrustedPrefix + comment + '\n' + global.toBase64() +
           '\n';
}

TSignatureCheck CheckSignature(const TPublicKey &key, const QByteArray &content, const QByteArray &signature)
{
    TSignatureCheck check;
    try {
        EnsureSodium();
    } catch (const std::exception &) {
        return check;
    }
    const QList<QByteArray> lines = MinisignLines(signature);
    if (lines.size() != 4 || !lines[0].startsWith(UntrustedPrefix) || !lines[2].startsWith(TrustedPrefix))
        return check;
    const auto first = DecodeExactly(lines[1].trimmed(), 2 + IdBytes + SignatureBytes);
    const auto global = DecodeExactly(lines[3].trimmed(), SignatureBytes);
    if (!first || !global)
        return check;
    const QByteArray algorithm = first->left(2);
    if (algorithm != Prehashed && algorithm != Legacy)
        return check;
    check.KeyId = KeyIdText(first->mid(2, IdBytes));
    if (first->mid(2, IdBytes) != key.KeyId) {
        check.State = TSignatureCheck::OtherKey;
        return check;
    }
    const QByteArray sig = first->mid(2 + IdBytes);
    const QByteArray comment = lines[2].mid(qsizetype(sizeof(TrustedPrefix)) - 1);
    const bool good =
        Verify(key, sig, algorithm == Prehashed ? Hash(content) : content) && Verify(key, *global, sig + comment);
    check.State = good ? TSignatureCheck::Good : TSignatureCheck::Bad;
    if (good)
        check.TrustedComment = QString::fromUtf8(comment);
    return check;
}
