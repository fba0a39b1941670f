#include "app/settings.h"

#include "app/inifile.h"

#include <QRegularExpression>

#include <algorithm>

namespace topdata {

namespace {
int inteiroNaFaixa(const IniFile& ini, const QString& chave, int padrao, config::Faixa faixa, QStringList* ajustes)
{
    const int lido = ini.readInteger(config::kSecao, chave, padrao);
    const int usado = std::clamp(lido, faixa.minimo, faixa.maximo);
    if (usado != lido && ajustes)
        *ajustes << QStringLiteral("Configuração ajustada: %1=%2 fora da faixa de %3 a %4; usado %5")
                        .arg(chave)
                        .arg(lido)
                        .arg(faixa.minimo)
                        .arg(faixa.maximo)
                        .arg(usado);
    return usado;
}
} // namespace

int leTempoSinc(const IniFile& ini)
{
    return inteiroNaFaixa(ini, config::kTempoSinc, Settings{}.tempoSinc, config::kFaixaTempoSinc, nullptr);
}

Settings leSettings(const IniFile& ini, QStringList* ajustes)
{
    const Settings padrao;
    const QString& s = config::kSecao;
    Settings c;
    c.tempoSinc = inteiroNaFaixa(ini, config::kTempoSinc, padrao.tempoSinc, config::kFaixaTempoSinc, ajustes);
    c.cpfPadrao = ini.readString(s, config::kCpfPadrao, padrao.cpfPadrao);
    c.debug = ini.readBool(s, config::kDebug, padrao.debug);
    c.hostName = ini.readString(s, config::kHostName, padrao.hostName);
    c.database = ini.readString(s, config::kDatabase, padrao.database);
    c.user = ini.readString(s, config::kUser, padrao.user);
    c.password = config::decodificaSenha(ini.readString(s, config::kPassword, QString()));
    c.protocol = ini.readString(s, config::kProtocol, padrao.protocol);
    c.databaseAfd = ini.readString(s, config::kDatabaseAfd, padrao.databaseAfd);
    c.driverOdbc = ini.readString(s, config::kDriverOdbc, padrao.driverOdbc);
    c.tempoLimiteConexao = inteiroNaFaixa(ini, config::kTempoLimiteConexao, padrao.tempoLimiteConexao,
                                          config::kFaixaTempoLimiteConexao, ajustes);
    c.chaveComunicacao = ini.readString(s, config::kChaveComunicacao, padrao.chaveComunicacao);
    c.componente = ini.readString(s, config::kComponente, padrao.componente);
    c.tempoLimiteRelogio = inteiroNaFaixa(ini, config::kTempoLimiteRelogio, padrao.tempoLimiteRelogio,
                                          config::kFaixaTempoLimiteRelogio, ajustes);
    c.tempoLimiteIdentificacao = inteiroNaFaixa(ini, config::kTempoLimiteIdentificacao, padrao.tempoLimiteIdentificacao,
                                                config::kFaixaTempoLimiteRelogio, ajustes);
    c.paralelismo = inteiroNaFaixa(ini, config::kParalelismo, padrao.paralelismo, config::kFaixaParalelismo, ajustes);
    c.particao = ini.readString(s, config::kParticao, padrao.particao).trimmed();
    c.importacaoSimultanea = ini.readBool(s, config::kImportacaoSimultanea, padrao.importacaoSimultanea);
    c.painel = ini.readString(s, config::kPainel, padrao.painel).trimmed();
    return c;
}

ConnectionSettings Settings::conexao(const QString& pasta) const
{
    ConnectionSettings c;
    c.hostName = hostName;
    c.database = database;
    c.user = user;
    c.password = password;
    c.protocol = protocol;
    c.databaseAfd = databaseAfd;
    c.baseDir = pastaDados.isEmpty() ? pasta : pastaDados;
    c.somenteLeitura = somenteLeitura;
    c.odbcDriver = driverOdbc;
    c.loginTimeoutSeconds = tempoLimiteConexao;
    return c;
}

std::optional<Particao> leParticao(const QString& texto)
{
    if (texto.isEmpty())
        return Particao{};
    static const QRegularExpression forma(QStringLiteral("^\\s*(\\d{1,4})\\s*/\\s*(\\d{1,4})\\s*$"));
    const QRegularExpressionMatch m = forma.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    const Particao p{m.captured(1).toInt(), m.captured(2).toInt()};
    if (p.total < 1 || p.parte < 1 || p.parte > p.total)
        return std::nullopt;
    return p;
}

bool Particao::inclui(const QString& idrep) const
{
    // FNV-1a over the UTF-8 bytes: the same on every machine and in every version, unlike qHash.
    quint32 h = 2166136261u;
    for (const char c : idrep.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h % static_cast<quint32>(total)) == parte - 1;
}

} // namespace topdata
