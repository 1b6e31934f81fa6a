#pragma once
// What the key files and the signatures share: libsodium made ready, and the text of minisign's files.

#include <QByteArray>
#include <QList>
#include <optional>

// Initialises libsodium once; raises when the library cannot be used.
void EnsureSodium();

// The file's lines without their line ends (LF or CR LF); a last empty line is dropped.
QList<QByteArray> MinisignLines(const QByteArray &text);
// The base64 text decoded when it is valid base64 of exactly size bytes.
std::optional<QByteArray> DecodeExactly(const QByteArray &base64, qsizetype size);

// minisign's comment prefixes.
inline constexpr char UntrustedPrefix[] = "untrusted comment: ";
inline constexpr char TrustedPrefix[] = "trusted comment: ";
