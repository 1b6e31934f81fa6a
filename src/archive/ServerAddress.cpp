#include "archive/ServerAddress.h"

#include "model/Errors.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

QString Quoted(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString Decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

[[noreturn]] void NoPasswordHere()
{
    throw Error(QStringLiteral("The team archive's address holds a password. Keep the password in libpq's password "
                               "file (~/.pgpass) or service file instead; it is never kept in Vornell's settings."));
}

// postgresql://[user@][host][:port][,host[:port]...][/dbname][?key=value&...]
QString KeywordsOfUri(const QString &uri)
{
    QString rest = uri.section(QStringLiteral("://"), 1);
    QStringList pairs;
    const auto add = [&](const QString &key, const QString &value) {
        if (key == QLatin1String("password"))
            NoPasswordHere();
        if (!value.isEmpty())
            pairs << key + QLatin1Char('=') + Quoted(value);
    };
    QString query;
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString database;
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        database = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString user = rest.left(at);
        if (user.contains(QLatin1Char(':')))
            NoPasswordHere();
        add(QStringLiteral("user"), Decoded(user));
        rest = rest.mid(at + 1);
    }
    QStringList hosts, ports;
    for (const QString &spec : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // [::1]:5432 keeps its brackets off; a host without a port leaves its place empty.
        const qsizetype close = spec.lastIndexOf(QLatin1Char(']'));
        const qsizetype colon = spec.lastIndexOf(QLatin1Char(':'));
        const bool port = colon > close;
        QString host = port ? spec.left(colon) : spec;
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        hosts << Decoded(host);
        ports << (port ? spec.mid(colon + 1) : QString());
    }
    add(QStringLiteral("host"), hosts.join(QLatin1Char(',')));
    if (std::any_of(ports.cbegin(), ports.cend(), [](const QString &p) { return !p.isEmpty(); }))
        add(QStringLiteral("port"), ports.join(QLatin1Char(',')));
    add(QStringLiteral("dbname"), Decoded(database));
    for (const QString &item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts))
        add(Decoded(item.section(QLatin1Char('='), 0, 0)), Decoded(item.section(QLatin1Char('='), 1)));
    return pairs.join(QLatin1Char(' '));
}

} // namespace

QString ServerConnectOptions(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        throw Error(QStringLiteral("No team archive is set: give its address with --server or as Server= in the "
                                   "[Archive] section of the settings file."));
    static const QRegularExpression uri(QStringLiteral("^postgres(ql)?://"));
    static const QRegularExpression password(QStringLiteral("(^|\\s)password\\s*="));
    QString keywords;
    if (uri.match(trimmed).hasMatch()) {
        keywords = KeywordsOfUri(trimmed);
    } else {
        if (password.match(trimmed).hasMatch())
            NoPasswordHere();
        keywords = trimmed;
    }
    // libpq takes the last value of a key: the address's own settings come after these.
    return QStringLiteral("connect_timeout=10 keepalives_idle=10 keepalives_interval=5 keepalives_count=3 "
                          "tcp_user_timeout=30000 ") +
           keywords;
}
