#include "signing/Sodium.h"

#include "model/Errors.h"

#include <sodium.h>

void EnsureSodium()
{
    // Thread-safe and cheap after the first call.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("The signing library could not be initialised."));
}

QList<QByteArray> MinisignLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

std::optional<QByteArray> DecodeExactly(const QByteArray &base64, qsizetype size)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}
