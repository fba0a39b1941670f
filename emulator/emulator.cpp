/*
 * Brings up the emulated clocks described by a JSON configuration, or writes the AFD of one of
 * them to disk without opening any port. A configuration is read from its file into an object,
 * which then goes either to the start of the servers or to the export; both build their clocks
 * through ClockState::fromJson. Starting is all or nothing: one bad entry takes down the servers
 * already running. Failures return false with a message in the caller's error text, which must not
 * be null.
 */
#include "emulator/emulator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

namespace topdata {

Emulator::Emulator(bool verbose, QObject* parent)
    : QObject(parent)
    , m_verbose(verbose)
{
}

bool Emulator::loadFile(const QString& path, QJsonObject* config, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("não foi possível abrir \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1: JSON inválido na posição %2: %3")
                     .arg(path)
                     .arg(parseError.offset)
                     .arg(parseError.errorString());
        return false;
    }
    // An array at the top level is valid JSON, so the parser lets it through and it has to be
    // turned away here. The caller's config is written only after this check.
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: o arquivo deve conter um objeto com a lista \"relogios\"").arg(path);
        return false;
    }
    *config = doc.object();
    return true;
}

bool Emulator::start(const QJsonObject& config, const QString& baseDir, QString* error)
{
    // Deleting the servers gives up the ports already taken. qDeleteAll leaves the pointers in the
    // container, so it must be cleared as well, or ports() would follow dangling ones.
    const auto fail = [&](const QString& why) {
        *error = why;
        qDeleteAll(m_clocks);
        m_clocks.clear();
        return false;
    };
    // Unknown keys stop the start, so a misspelt name is reported instead of being silently
    // ignored.
    for (auto it = config.begin(); it != config.end(); ++it) {
        if (it.key() != QLatin1String("relogios") && it.key() != QLatin1String("endereco"))
            return fail(QStringLiteral("chave desconhecida \"%1\" no topo do arquivo").arg(it.key()));
    }
    const QJsonValue globalAddress = config.value(QStringLiteral("endereco"));
    if (!globalAddress.isUndefined() && !globalAddress.isString())
        return fail(QStringLiteral("\"endereco\" deve ser um texto"));
    if (!config.value(QStringLiteral("relogios")).isArray())
        return fail(QStringLiteral("a lista \"relogios\" é obrigatória"));
    const QJsonArray clocks = config.value(QStringLiteral("relogios")).toArray();
    if (clocks.isEmpty())
        return fail(QStringLiteral("a lista \"relogios\" está vazia"));

    QSet<QString> serials;
    for (qsizetype i = 0; i < clocks.size(); ++i) {
        if (!clocks.at(i).isObject())
            return fail(QStringLiteral("relogios[%1] deve ser um objeto").arg(i));
        QJsonObject clock = clocks.at(i).toObject();
        // The top-level address only fills a gap; an address in the clock's own entry wins.
        if (!clock.contains(QStringLiteral("endereco")) && globalAddress.isString())
            clock.insert(QStringLiteral("endereco"), globalAddress);
        QString why;
        std::unique_ptr<ClockState> state = ClockState::fromJson(clock, baseDir, &why);
        if (!state)
            return fail(QStringLiteral("relogios[%1]: %2").arg(i).arg(why));
        // Serial numbers must differ because ports() uses them as keys, and a repeated one would
        // hide a clock there.
        if (serials.contains(state->numeroSerie()))
            return fail(QStringLiteral("relogios[%1]: número de série %2 repetido").arg(i).arg(state->numeroSerie()));
        serials.insert(state->numeroSerie());
        // Has to be set before the state moves into the server; after the next statement this
        // pointer is empty.
        state->setLeituraAntecipada(m_leituraAntecipada);
        auto* server = new ClockServer(std::move(state), m_verbose, this);
        // Stored before start() so that, if it fails, fail() deletes this server along with the
        // earlier ones.
        m_clocks.push_back(server);
        if (!server->start(&why))
            return fail(why);
    }
    return true;
}

bool Emulator::exportaAfd(const QJsonObject& config, const QString& baseDir, const QString& serie,
                          const QString& arquivo, const QDateTime& geracao, QString* error)
{
    const QJsonArray clocks = config.value(QStringLiteral("relogios")).toArray();
    std::unique_ptr<ClockState> escolhido;
    for (qsizetype i = 0; i < clocks.size(); ++i) {
        const QJsonObject clock = clocks.at(i).toObject();
        // Compared in the raw JSON, so entries passed over are never built and their mistakes do
        // not stop the export. The first match is taken.
        if (!serie.isEmpty() && clock.value(QStringLiteral("numeroSerie")).toString() != serie)
            continue;
        // Without a serial number the choice is clear only when there is a single clock; with two
        // or more, this fails on the first pass.
        if (serie.isEmpty() && clocks.size() != 1) {
            *error = QStringLiteral("o arquivo tem %1 relógios: informe qual com --relogio").arg(clocks.size());
            return false;
        }
        QString why;
        escolhido = ClockState::fromJson(clock, baseDir, &why);
        if (!escolhido) {
            *error = QStringLiteral("relogios[%1]: %2").arg(i).arg(why);
            return false;
        }
        break;
    }
    if (!escolhido) {
        *error = serie.isEmpty() ? QStringLiteral("a lista \"relogios\" está vazia")
                                 : QStringLiteral("nenhum relógio com o número de série %1").arg(serie);
        return false;
    }
    QByteArray bytes;
    // Each UTF-16 unit becomes one byte: "Ã" is written as 0xC3, while "€" (0x20AC) becomes "?".
    // The last line gets its CR LF too.
    for (const QString& linha : escolhido->afdCompleto(geracao)) {
        // What Latin-1 cannot hold is written as the clock would print it: '?'.
        for (const QChar c : linha)
            bytes += c.unicode() <= 0xFF ? char(c.unicode()) : '?';
        bytes += "\r\n";
    }
    QSaveFile saida(arquivo);
    // The order matters: commit() runs only after a complete write. QSaveFile puts the data in the
    // target's place only on commit, so a failure before that leaves an existing file as it was.
    if (!saida.open(QIODevice::WriteOnly) || saida.write(bytes) != bytes.size() || !saida.commit()) {
        *error = QStringLiteral("não foi possível gravar \"%1\": %2").arg(arquivo, saida.errorString());
        return false;
    }
    return true;
}

QMap<QString, int> Emulator::ports() const
{
    // Being a QMap, the result is ordered by serial number, not by position in the configuration.
    QMap<QString, int> out;
    for (ClockServer* clock : m_clocks)
        out.insert(clock->state().numeroSerie(), clock->port());
    return out;
}

} // namespace topdata
