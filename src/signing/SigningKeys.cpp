#include "signing/SigningKeys.h"

#include "model/Errors.h"
#include "signing/Sodium.h"

#include <QtEndian>
#include <sodium.h>

namespace {

constexpr qsizetype IdBytes = 8;
constexpr qsizetype PublicBytes = crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype SecretBytes = crypto_sign_SECRETKEYBYTES;
constexpr qsizetype ChecksumBytes = crypto_generichash_BYTES; // 32: BLAKE2b-256
constexpr qsizetype SaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr qsizetype SealedBytes = IdBytes + SecretBytes + ChecksumBytes;
// "Ed", the derivation, the checksum algorithm, the salt, two 8-byte limits, the sealed part.
constexpr qsizetype SecretFileBytes = 2 + 2 + 2 + SaltBytes + 8 + 8 + SealedBytes;
constexpr qsizetype PublicFileBytes = 2 + IdBytes + PublicBytes;

const QByteArray SignatureAlgorithm("Ed");
const QByteArray Scrypt("Sc");
const QByteArray NoDerivation("\0\0", 2);
const QByteArray Blake2b("B2");

// A file may declare any limits; beyond these a damaged or hostile file would take the machine's
// memory or hours of work before the password could even be tried.
constexpr quint64 MostOps = 4ull * crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
constexpr quint64 MostMemory = 4ull * crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

Error Damaged()
{
    return Error(QStringLiteral("The secret key file is damaged or is no minisign secret key."));
}

QByteArray Checksum(const QByteArray &keyId, const QByteArray &key)
{
    const QByteArray input = SignatureAlgorithm + keyId + key;
    QByteArray sum(ChecksumBytes, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(sum.data()), sum.size(),
                       reinterpret_cast<const unsigned char *>(input.constData()), input.size(), nullptr, 0);
    return sum;
}

// The stream the sealed part is XORed with.
QByteArray PasswordStream(const QByteArray &password, const QByteArray &salt, const TKdfLimits &limits)
{
    QByteArray stream(SealedBytes, '\0');
    if (crypto_pwhash_scryptsalsa208sha256(
            reinterpret_cast<unsigned char *>(stream.data()), stream.size(), password.constData(), password.size(),
            reinterpret_cast<const unsigned char *>(salt.constData()), limits.OpsLimit, limits.MemLimit) != 0)
        throw Error(QStringLiteral("The key could not be derived from the password (not enough memory)."));
    return stream;
}

void Xor(QByteArray &data, const QByteArray &stream)
{
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ stream[i]);
}

// The second line of a two-line key file, or the only line of a bare key.
QByteArray KeyLine(const QByteArray &text)
{
    const QList<QByteArray> lines = MinisignLines(text.trimmed());
    if (lines.size() == 1)
        return lines[0].trimmed();
    if (lines.size() == 2 && lines[0].startsWith(UntrustedPrefix))
        return lines[1].trimmed();
    return {};
}

quint64 Limit(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

// The secret key file decoded and its fixed fields checked.
QByteArray SecretFileBytesOf(const QByteArray &text)
{
    const QList<QByteArray> lines = MinisignLines(text);
    if (lines.size() != 2 || !lines[0].startsWith(UntrustedPrefix))
        throw Damaged();
    const auto bytes = DecodeExactly(lines[1].trimmed(), SecretFileBytes);
    if (!bytes || bytes->left(2) != SignatureAlgorithm || bytes->mid(4, 2) != Blake2b)
        throw Damaged();
    const QByteArray derivation = bytes->mid(2, 2);
    if (derivation != Scrypt && derivation != NoDerivation)
        throw Damaged();
    return *bytes;
}

} // namespace

TPublicKey TSecretKey::Public() const
{
    return {KeyId, Key.right(PublicBytes)};
}

TKdfLimits TKdfLimits::Sensitive()
{
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
            crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

TSecretKey NewSecretKey()
{
    EnsureSodium();
    TSecretKey key{QByteArray(IdBytes, '\0'), QByteArray(SecretBytes, '\0')};
    QByteArray publicKey(PublicBytes, '\0');
    randombytes_buf(key.KeyId.data(), key.KeyId.size());
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(key.Key.data()));
    return key;
}

QString KeyIdText(const QByteArray &keyId)
{
    if (keyId.size() != IdBytes)
        return {};
    return QString::number(qFromLittleEndian<quint64>(keyId.constData()), 16).toUpper();
}

QString PublicKeyLine(const TPublicKey &key)
{
    return QString::fromLatin1((SignatureAlgorithm + key.KeyId + key.Key).toBase64());
}

TPublicKey ReadPublicKey(const QByteArray &text)
{
    const auto bytes = DecodeExactly(KeyLine(text), PublicFileBytes);
    if (!bytes || bytes->left(2) != SignatureAlgorithm)
        throw Error(QStringLiteral("The public key is damaged or is no minisign public key."));
    return {bytes->mid(2, IdBytes), bytes->mid(2 + IdBytes)};
}

QByteArray PublicKeyFileText(const TPublicKey &key)
{
    return UntrustedPrefix + QByteArray("minisign public key ") + KeyIdText(key.KeyId).toLatin1() + '\n' +
           PublicKeyLine(key).toLatin1() + '\n';
}

bool SecretKeyHasPassword(const QByteArray &text)
{
    return SecretFileBytesOf(text).mid(2, 2) == Scrypt;
}

TSecretKey ReadSecretKey(const QByteArray &text, const std::function<QByteArray()> &password)
{
    EnsureSodium();
    const QByteArray bytes = SecretFileBytesOf(text);
    const bool sealed = bytes.mid(2, 2) == Scrypt;
    const qsizetype saltAt = 6, opsAt = saltAt + SaltBytes, memAt = opsAt + 8, sealedAt = memAt + 8;
    QByteArray keynum = bytes.mid(sealedAt);
    if (sealed) {
        const TKdfLimits limits{Limit(bytes, opsAt), Limit(bytes, memAt)};
        if (limits.OpsLimit > MostOps || limits.MemLimit > MostMemory)
            throw Damaged();
        Xor(keynum, PasswordStream(password(), bytes.mid(saltAt, SaltBytes), limits));
    }
    TSecretKey key{keynum.left(IdBytes), keynum.mid(IdBytes, SecretBytes)};
    const QByteArray checksum = keynum.right(ChecksumBytes);
    // A key saved without a password may carry no checksum (all zero); its halves are checked below.
    const bool noChecksum = !sealed && checksum == QByteArray(ChecksumBytes, '\0');
    if (!noChecksum &&
        sodium_memcmp(checksum.constData(), Checksum(key.KeyId, key.Key).constData(), ChecksumBytes) != 0) {
        if (sealed)
            throw WrongPasswordError();
        throw Damaged();
    }
    // The public half must be the one the seed gives, or signatures would be made that no one can check.
    QByteArray derivedPublic(PublicBytes, '\0'), derivedSecret(SecretBytes, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(derivedPublic.data()),
                             reinterpret_cast<unsigned char *>(derivedSecret.data()),
                             reinterpret_cast<const unsigned char *>(key.Key.constData()));
    const bool whole = derivedSecret == key.Key;
    sodium_memzero(derivedSecret.data(), derivedSecret.size());
    if (!whole)
        throw Damaged();
    return key;
}

QByteArray SecretKeyFileText(const TSecretKey &key, const QByteArray &password, const TKdfLimits &limits)
{
    EnsureSodium();
    if (password.isEmpty())
        throw Error(QStringLiteral("The secret key needs a password."));
    QByteArray salt(SaltBytes, '\0');
    randombytes_buf(salt.data(), salt.size());
    QByteArray keynum = key.KeyId + key.Key + Checksum(key.KeyId, key.Key);
    Xor(keynum, PasswordStream(password, salt, limits));
    QByteArray limitBytes(16, '\0');
    qToLittleEndian<quint64>(limits.OpsLimit, limitBytes.data());
    qToLittleEndian<quint64>(limits.MemLimit, limitBytes.data() + 8);
    const QByteArray bytes = SignatureAlgorithm + Scrypt + Blake2b + salt + limitBytes + keynum;
    return UntrustedPrefix + QByteArray("minisign encrypted secret key\n") + bytes.toBase64() + '\n';
}
