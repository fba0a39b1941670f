// The reader of a clock's AFD file (arquivoafd.h): the layouts as tables of fields, and the checks of each line.

#include "app/arquivoafd.h"

#include "app/cp1252.h"
#include "clock/crcregistroafd.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace topdata {

namespace {

// What a field of a record holds.
enum class Campo {
    Fixo,           // the text given (NSR "000000000" of the header, the record type, ...)
    Nsr,            // nine digits, above zero
    Digitos,        // digits only
    DigitosBrancos, // digits, then blanks (a 671 number written left-aligned; may be all blanks)
    Texto,          // printable characters
    Opcao,          // one of the characters given
    Data,           // ddmmaaaa (Portaria 1510)
    Hora,           // hhmm (Portaria 1510)
    DataIso,        // aaaa-mm-dd (Portaria 671)
    DataHora,       // aaaa-mm-ddThh:mm:ss-hhmm (Portaria 671)
    Evento,         // two digits, 01 to 08 (a 671 event's code)
    Crc,            // four upper-case hex digits: CRC-16/KERMIT of everything before it
};

struct DefCampo {
    Campo campo;
    int largura;
    const char* nome;
    const char* valor = nullptr; // Fixo: the text; Opcao: the characters allowed
};

using Leiaute = std::vector<DefCampo>;

constexpr int kLarguraNsr = 9;
constexpr int kLarguraDataHora = 24;

DefCampo nsr()
{
    return {Campo::Nsr, kLarguraNsr, "NSR"};
}
DefCampo tipo(const char* t)
{
    return {Campo::Fixo, 1, "tipo do registro", t};
}
DefCampo dh(const char* nome)
{
    return {Campo::DataHora, kLarguraDataHora, nome};
}
DefCampo crc()
{
    return {Campo::Crc, 4, "CRC"};
}

// The header, indexed by layout.
const Leiaute& cabecalho(LeiauteAfd l)
{
    static const Leiaute k1510{{Campo::Fixo, 9, "NSR", "000000000"},
                               tipo("1"),
                               {Campo::Opcao, 1, "tipo do empregador", "12"},
                               {Campo::Digitos, 14, "CNPJ ou CPF do empregador"},
                               {Campo::Digitos, 12, "CEI"},
                               {Campo::Texto, 150, "razão social"},
                               {Campo::Digitos, 17, "número de fabricação do REP"},
                               {Campo::Data, 8, "data inicial"},
                               {Campo::Data, 8, "data final"},
                               {Campo::Data, 8, "data de geração"},
                               {Campo::Hora, 4, "hora de geração"}};
    static const Leiaute k671{{Campo::Fixo, 9, "NSR", "000000000"},
                              tipo("1"),
                              {Campo::Opcao, 1, "tipo do empregador", "12"},
                              {Campo::DigitosBrancos, 14, "CNPJ ou CPF do empregador"},
                              {Campo::DigitosBrancos, 14, "CNO ou CAEPF"},
                              {Campo::Texto, 150, "razão social"},
                              {Campo::Texto, 17, "número de fabricação do REP"},
                              {Campo::DataIso, 10, "data inicial"},
                              {Campo::DataIso, 10, "data final"},
                              dh("data e hora de geração"),
                              {Campo::Digitos, 3, "versão do leiaute"},
                              {Campo::Opcao, 1, "tipo do fabricante", "12"},
                              {Campo::DigitosBrancos, 14, "CNPJ ou CPF do fabricante"},
                              {Campo::Texto, 30, "modelo"},
                              crc()};
    return l == LeiauteAfd::Portaria671 ? k671 : k1510;
}

// The NSR-numbered records of a layout, by type.
const std::map<char, Leiaute>& registros(LeiauteAfd l)
{
    static const std::map<char, Leiaute> k1510{
        {'2',
         {nsr(),
          tipo("2"),
          {Campo::Data, 8, "data"},
          {Campo::Hora, 4, "hora"},
          {Campo::Opcao, 1, "tipo do empregador", "12"},
          {Campo::Digitos, 14, "CNPJ ou CPF do empregador"},
          {Campo::Digitos, 12, "CEI"},
          {Campo::Texto, 150, "razão social"},
          {Campo::Texto, 100, "local"}}},
        {'3', {nsr(), tipo("3"), {Campo::Data, 8, "data"}, {Campo::Hora, 4, "hora"}, {Campo::Digitos, 12, "PIS"}}},
        {'4',
         {nsr(),
          tipo("4"),
          {Campo::Data, 8, "data antes do ajuste"},
          {Campo::Hora, 4, "hora antes do ajuste"},
          {Campo::Data, 8, "data ajustada"},
          {Campo::Hora, 4, "hora ajustada"}}},
        {'5',
         {nsr(),
          tipo("5"),
          {Campo::Data, 8, "data"},
          {Campo::Hora, 4, "hora"},
          {Campo::Opcao, 1, "operação", "IAE"},
          {Campo::Digitos, 12, "PIS"},
          {Campo::Texto, 52, "nome"}}},
    };
    static const std::map<char, Leiaute> k671{
        {'2',
         {nsr(),
          tipo("2"),
          dh("data e hora da gravação"),
          {Campo::DigitosBrancos, 14, "CPF do responsável"},
          {Campo::Opcao, 1, "tipo do empregador", "12"},
          {Campo::DigitosBrancos, 14, "CNPJ ou CPF do empregador"},
          {Campo::DigitosBrancos, 14, "CNO ou CAEPF"},
          {Campo::Texto, 150, "razão social"},
          {Campo::Texto, 100, "local"},
          crc()}},
        {'3', {nsr(), tipo("3"), dh("data e hora da marcação"), {Campo::Digitos, 12, "CPF"}, crc()}},
        {'4',
         {nsr(),
          tipo("4"),
          dh("data e hora antes do ajuste"),
          dh("data e hora ajustada"),
          {Campo::DigitosBrancos, 11, "CPF do responsável"},
          crc()}},
        {'5',
         {nsr(),
          tipo("5"),
          dh("data e hora da gravação"),
          {Campo::Opcao, 1, "operação", "IAE"},
          {Campo::Digitos, 12, "CPF"},
          {Campo::Texto, 52, "nome"},
          {Campo::Texto, 4, "demais dados"},
          {Campo::DigitosBrancos, 11, "CPF do responsável"},
          crc()}},
        {'6', {nsr(), tipo("6"), dh("data e hora da gravação"), {Campo::Evento, 2, "tipo de evento"}}},
    };
    return l == LeiauteAfd::Portaria671 ? k671 : k1510;
}

// The record types the trailer counts, in its order.
std::string_view tiposDoTrailer(LeiauteAfd l)
{
    return l == LeiauteAfd::Portaria671 ? "234567" : "2345";
}

int larguraDoTrailer(LeiauteAfd l)
{
    return kLarguraNsr + 9 * int(tiposDoTrailer(l).size()) + 1;
}

int largura(const Leiaute& campos)
{
    int total = 0;
    for (const DefCampo& c : campos)
        total += c.largura;
    return total;
}

bool ehDigito(char c)
{
    return c >= '0' && c <= '9';
}

bool soDigitos(std::string_view v)
{
    return !v.empty() && std::all_of(v.begin(), v.end(), ehDigito);
}

int numero(std::string_view v)
{
    int n = 0;
    for (const char c : v)
        n = n * 10 + (c - '0');
    return n;
}

QString mostra(std::string_view v)
{
    return fromCp1252(QByteArray(v.data(), qsizetype(v.size())));
}

// A piece of a line that fails a check, on its way to a terminal: its control characters as \xNN.
QString legivel(std::string_view v)
{
    QString s;
    for (const QChar c : mostra(v)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            s += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            s += c;
    }
    return s;
}

bool dataValida(int ano, int mes, int dia)
{
    return ano >= 1900 && QDate(ano, mes, dia).isValid();
}

bool dataHoraValida(std::string_view v)
{
    // aaaa-mm-ddThh:mm:ss-hhmm
    static constexpr std::string_view kForma = "9999-99-99T99:99:99+9999";
    for (std::size_t i = 0; i < kForma.size(); ++i) {
        const char f = kForma[i];
        if (f == '9' ? !ehDigito(v[i]) : f == '+' ? (v[i] != '+' && v[i] != '-') : v[i] != f)
            return false;
    }
    return dataValida(numero(v.substr(0, 4)), numero(v.substr(5, 2)), numero(v.substr(8, 2))) &&
           QTime::isValid(numero(v.substr(11, 2)), numero(v.substr(14, 2)), numero(v.substr(17, 2))) &&
           numero(v.substr(20, 2)) <= 14 && numero(v.substr(22, 2)) <= 59;
}

// Why the field `v` does not hold what `c` fixes; empty when it does. `antes`: every byte of the line before it.
QString confereCampo(const DefCampo& c, std::string_view v, std::string_view antes)
{
    const auto ruim = [&](const char* oque) {
        return QStringLiteral("%1 \"%2\" %3").arg(QString::fromUtf8(c.nome), legivel(v), QString::fromUtf8(oque));
    };
    switch (c.campo) {
    case Campo::Fixo:
        return v == c.valor ? QString() : ruim("não é o esperado");
    case Campo::Nsr:
        return soDigitos(v) && numero(v) > 0 ? QString() : ruim("não é um NSR (nove dígitos, acima de zero)");
    case Campo::Digitos:
        return soDigitos(v) ? QString() : ruim("não tem só dígitos");
    case Campo::DigitosBrancos: {
        const std::size_t fim = v.find_first_not_of("0123456789");
        return fim == std::string_view::npos || v.find_first_not_of(' ', fim) == std::string_view::npos
                   ? QString()
                   : ruim("não tem só dígitos seguidos de brancos");
    }
    case Campo::Texto:
        // Printable Windows-1252: no control character, and none of the five bytes the code page leaves unassigned
        // (the line stored must read back as these very bytes).
        return std::all_of(v.begin(), v.end(),
                           [](char ch) {
                               const auto b = static_cast<unsigned char>(ch);
                               return b >= 0x20 && b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 &&
                                      b != 0x9D;
                           })
                   ? QString()
                   : ruim("tem caracteres de controle ou fora do Windows-1252");
    case Campo::Opcao:
        return std::string_view(c.valor).find(v[0]) != std::string_view::npos ? QString()
                                                                              : ruim("não é um valor do leiaute");
    case Campo::Data:
        return soDigitos(v) && dataValida(numero(v.substr(4, 4)), numero(v.substr(2, 2)), numero(v.substr(0, 2)))
                   ? QString()
                   : ruim("não é uma data ddmmaaaa");
    case Campo::Hora:
        return soDigitos(v) && QTime::isValid(numero(v.substr(0, 2)), numero(v.substr(2, 2)), 0)
                   ? QString()
                   : ruim("não é uma hora hhmm");
    case Campo::DataIso:
        return soDigitos(v.substr(0, 4)) && v[4] == '-' && soDigitos(v.substr(5, 2)) && v[7] == '-' &&
                       soDigitos(v.substr(8, 2)) &&
                       dataValida(numero(v.substr(0, 4)), numero(v.substr(5, 2)), numero(v.substr(8, 2)))
                   ? QString()
                   : ruim("não é uma data aaaa-mm-dd");
    case Campo::DataHora:
        return dataHoraValida(v) ? QString() : ruim("não é uma data e hora aaaa-mm-ddThh:mm:ss-hhmm");
    case Campo::Evento:
        return soDigitos(v) && numero(v) >= 1 && numero(v) <= 8 ? QString() : ruim("não é um evento de 01 a 08");
    case Campo::Crc: {
        const std::array<char, 4> certo = hexCrcRegistroAfd(crcRegistroAfd(antes));
        if (v == std::string_view(certo.data(), certo.size()))
            return QString();
        return QStringLiteral("CRC \"%1\" não confere (o da linha é %2)")
            .arg(legivel(v), QString::fromLatin1(certo.data(), qsizetype(certo.size())));
    }
    }
    return QString();
}

// Why `linha` is not a record of `campos`; empty when it is.
QString confereLinha(const Leiaute& campos, std::string_view linha, const QString& oque)
{
    const int esperado = largura(campos);
    if (int(linha.size()) != esperado)
        return QStringLiteral("%1 tem %2 caracteres; o leiaute fixa %3").arg(oque).arg(linha.size()).arg(esperado);
    std::size_t pos = 0;
    for (const DefCampo& c : campos) {
        const QString erro = confereCampo(c, linha.substr(pos, std::size_t(c.largura)), linha.substr(0, pos));
        if (!erro.isEmpty())
            return erro;
        pos += std::size_t(c.largura);
    }
    return QString();
}

// Without blanks and leading zeros: how the header's number and an idrep are compared.
QString semZerosNemBrancos(const QString& v)
{
    QString s = v;
    s.remove(QLatin1Char(' '));
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char('0'))
        ++i;
    return s.mid(i);
}

// The text kept of a line set aside: enough to show it, never the whole of a line of any length.
constexpr qsizetype kMostraAte = 600;

QString textoDaLinha(std::string_view linha)
{
    return legivel(linha.substr(0, std::size_t(kMostraAte)));
}

// Sets aside the records of an NSR that the file holds more than once: a repeat of the same line, or
// every line of it when they differ (the file does not tell which is the clock's).
void confereRepetidos(std::vector<RegistroArquivoAfd>& registros)
{
    std::vector<std::size_t> ordem;
    for (std::size_t i = 0; i < registros.size(); ++i)
        if (registros[i].valido())
            ordem.push_back(i);
    std::stable_sort(ordem.begin(), ordem.end(),
                     [&](std::size_t a, std::size_t b) { return registros[a].nsr < registros[b].nsr; });
    for (std::size_t i = 0; i < ordem.size();) {
        std::size_t j = i + 1;
        while (j < ordem.size() && registros[ordem[j]].nsr == registros[ordem[i]].nsr)
            ++j;
        if (j - i > 1) {
            const RegistroArquivoAfd& primeiro = registros[ordem[i]];
            bool iguais = true;
            QStringList linhas;
            for (std::size_t k = i; k < j; ++k) {
                iguais = iguais && registros[ordem[k]].texto == primeiro.texto;
                linhas << QString::number(registros[ordem[k]].linha);
            }
            for (std::size_t k = iguais ? i + 1 : i; k < j; ++k)
                registros[ordem[k]].motivo =
                    iguais ? QStringLiteral("repete a linha %1").arg(primeiro.linha)
                           : QStringLiteral("o NSR %1 aparece com conteúdos diferentes nas linhas %2")
                                 .arg(primeiro.nsr)
                                 .arg(linhas.join(QStringLiteral(", ")));
        }
        i = j;
    }
}

// Records set aside that are kept with their line and reason; beyond them only counted.
constexpr int kDeixadosListados = 1000;

// The lines of the input one by one, each without its CR LF (or a lone LF); line ends and empty lines at the end
// of the input are no line.
class Linhas {
public:
    explicit Linhas(std::string_view todo)
        : m_todo(todo)
    {
        while (!m_todo.empty() && (m_todo.back() == '\n' || m_todo.back() == '\r'))
            m_todo.remove_suffix(1);
    }
    bool proxima(std::string_view& linha)
    {
        if (m_pos >= m_todo.size()) // after the last line (a line end at the very end was cut above)
            return false;
        std::size_t fim = m_todo.find('\n', m_pos);
        if (fim == std::string_view::npos)
            fim = m_todo.size();
        linha = m_todo.substr(m_pos, fim - m_pos);
        if (!linha.empty() && linha.back() == '\r')
            linha.remove_suffix(1);
        m_pos = fim + 1;
        ++m_numero;
        return true;
    }
    int numero() const { return m_numero; } // of the line read last, from 1

private:
    std::string_view m_todo;
    std::size_t m_pos = 0;
    int m_numero = 0;
};

// The header, the first line: its width tells the layout, then it is checked, and the clock's number and the
// employer are taken from it. Why the file is refused, or nothing.
QString leCabecalho(std::string_view primeira, ArquivoAfd& arquivo)
{
    if (int(primeira.size()) == largura(cabecalho(LeiauteAfd::Portaria671)))
        arquivo.leiaute = LeiauteAfd::Portaria671;
    else if (int(primeira.size()) != largura(cabecalho(LeiauteAfd::Portaria1510)))
        return QStringLiteral("a linha 1 tem %1 caracteres; o cabeçalho de um AFD tem %2 (Portaria 1510) ou %3 "
                              "(Portaria 671)")
            .arg(primeira.size())
            .arg(largura(cabecalho(LeiauteAfd::Portaria1510)))
            .arg(largura(cabecalho(LeiauteAfd::Portaria671)));
    const LeiauteAfd leiaute = arquivo.leiaute;
    const QString erroCabecalho = confereLinha(cabecalho(leiaute), primeira, QStringLiteral("o cabeçalho"));
    if (!erroCabecalho.isEmpty())
        return QStringLiteral("o cabeçalho (linha 1, %1) é inválido: %2").arg(nomeDoLeiaute(leiaute), erroCabecalho);
    const bool p671 = leiaute == LeiauteAfd::Portaria671;
    arquivo.numeroFabricacao = semZerosNemBrancos(mostra(primeira.substr(p671 ? 189 : 187, 17)));
    arquivo.empregador = mostra(primeira.substr(11, 14)).remove(QLatin1Char(' '));
    return QString();
}

// One line of the body as a record: its NSR when it has one, and why it is set aside when it is (its text is
// the caller's to keep).
RegistroArquivoAfd registroDaLinha(std::string_view linha, int numeroDaLinha, const std::map<char, Leiaute>& tipos,
                                   LeiauteAfd leiaute)
{
    RegistroArquivoAfd r;
    r.linha = numeroDaLinha;
    if (linha.size() > std::size_t(kLarguraNsr) && soDigitos(linha.substr(0, kLarguraNsr)))
        r.nsr = numero(linha.substr(0, kLarguraNsr));
    if (linha.empty()) {
        r.motivo = QStringLiteral("linha vazia");
    } else if (linha.size() <= std::size_t(kLarguraNsr)) {
        r.motivo = QStringLiteral("a linha tem %1 caracteres: não chega ao tipo do registro").arg(linha.size());
    } else if (const auto t = tipos.find(linha[kLarguraNsr]); t == tipos.end()) {
        r.motivo = QStringLiteral("tipo de registro \"%1\" não existe no leiaute da %2 (ou não é gravado por um "
                                  "relógio)")
                       .arg(legivel(linha.substr(kLarguraNsr, 1)), nomeDoLeiaute(leiaute));
    } else {
        r.motivo = confereLinha(t->second, linha, QStringLiteral("o registro do tipo %1").arg(QLatin1Char(t->first)));
    }
    if (r.nsr == 0 && r.motivo.isEmpty())
        r.motivo = QStringLiteral("NSR ilegível");
    return r;
}

// The lines of each record type ('0' to '9'), for the trailer's counts.
using ContagemPorTipo = std::array<int, 10>;

// The body, up to the trailer: each line a record in `arquivo` (one set aside kept only up to
// kDeixadosListados, beyond them counted), each type counted. Whether the trailer came, in `linha` then.
bool leRegistros(Linhas& linhas, ArquivoAfd& arquivo, ContagemPorTipo& contagem, std::string_view& linha)
{
    const std::map<char, Leiaute>& tipos = registros(arquivo.leiaute);
    while (linhas.proxima(linha)) {
        if (linha.substr(0, kLarguraNsr) == "999999999")
            return true;
        if (linha.size() > std::size_t(kLarguraNsr) && ehDigito(linha[kLarguraNsr]))
            ++contagem[std::size_t(linha[kLarguraNsr] - '0')];
        RegistroArquivoAfd r = registroDaLinha(linha, linhas.numero(), tipos, arquivo.leiaute);
        if (!r.valido() && arquivo.deixadosListados >= kDeixadosListados) {
            ++arquivo.deixadosAlem; // counted, not kept: a file of garbage lines costs no memory
            continue;
        }
        if (!r.valido())
            ++arquivo.deixadosListados;
        r.texto = r.valido() ? mostra(linha) : textoDaLinha(linha);
        arquivo.registros.push_back(std::move(r));
    }
    return false;
}

// The trailer's fields, and its counts against the records of each type the body held; what is wrong, as warnings.
void confereTrailer(std::string_view linha, int linhaDoTrailer, LeiauteAfd leiaute, const ContagemPorTipo& contagem,
                    QStringList& avisos)
{
    const std::string_view doTrailer = tiposDoTrailer(leiaute);
    Leiaute campos{{Campo::Fixo, kLarguraNsr, "NSR", "999999999"}};
    for (std::size_t k = 0; k < doTrailer.size(); ++k)
        campos.push_back({Campo::Digitos, 9, "quantidade"});
    campos.push_back({Campo::Fixo, 1, "tipo do registro", "9"});
    const QString erroTrailer = confereLinha(campos, linha, QStringLiteral("o trailer"));
    if (!erroTrailer.isEmpty()) {
        avisos << QStringLiteral("o trailer (linha %1) é inválido: %2").arg(linhaDoTrailer).arg(erroTrailer);
        return;
    }
    for (std::size_t k = 0; k < doTrailer.size(); ++k) {
        const int declarado = numero(linha.substr(kLarguraNsr + 9 * k, 9));
        const int contado = contagem[std::size_t(doTrailer[k] - '0')];
        if (declarado != contado)
            avisos << QStringLiteral("o trailer conta %1 registro(s) do tipo %2; o arquivo tem %3")
                          .arg(declarado)
                          .arg(QLatin1Char(doTrailer[k]))
                          .arg(contado);
    }
}

// What follows the trailer: the digital signature of a 671 file (checked by no one here), and any line more,
// said as a warning.
void confereFimDoArquivo(Linhas& linhas, ArquivoAfd& arquivo)
{
    std::string_view linha;
    if (arquivo.leiaute == LeiauteAfd::Portaria671 && linhas.proxima(linha))
        arquivo.temAssinatura = true;
    int depois = 0;
    while (linhas.proxima(linha))
        ++depois;
    if (depois > 0)
        arquivo.avisos << QStringLiteral("%1 linha(s) depois do fim do AFD (linha %2 em diante), não lida(s)")
                              .arg(depois)
                              .arg(linhas.numero() - depois + 1);
}

} // namespace

QString nomeDoLeiaute(LeiauteAfd leiaute)
{
    return leiaute == LeiauteAfd::Portaria671 ? QStringLiteral("Portaria 671") : QStringLiteral("Portaria 1510");
}

bool ArquivoAfd::ehDoRelogio(const QString& idrep) const
{
    const QString numero = semZerosNemBrancos(numeroFabricacao);
    return !numero.isEmpty() && numero == semZerosNemBrancos(idrep.trimmed());
}

std::optional<ArquivoAfd> leArquivoAfd(const QByteArray& bytes, QString* erro)
{
    Linhas linhas(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    std::string_view primeira;
    if (!linhas.proxima(primeira)) {
        *erro = QStringLiteral("o arquivo está vazio");
        return std::nullopt;
    }
    ArquivoAfd arquivo;
    if (const QString recusado = leCabecalho(primeira, arquivo); !recusado.isEmpty()) {
        *erro = recusado;
        return std::nullopt;
    }
    ContagemPorTipo contagem{};
    std::string_view linha;
    if (!leRegistros(linhas, arquivo, contagem, linha)) {
        arquivo.avisos << QStringLiteral("o arquivo não tem trailer (registro 999999999): pode ter sido cortado");
    } else {
        confereTrailer(linha, linhas.numero(), arquivo.leiaute, contagem, arquivo.avisos);
        confereFimDoArquivo(linhas, arquivo);
    }
    confereRepetidos(arquivo.registros);
    return arquivo;
}

std::optional<ArquivoAfd> leArquivoAfd(const QString& caminho, QString* erro)
{
    const QFileInfo info(caminho);
    if (!info.exists()) {
        *erro = QStringLiteral("arquivo não encontrado");
        return std::nullopt;
    }
    if (!info.isFile()) {
        *erro = QStringLiteral("não é um arquivo comum");
        return std::nullopt;
    }
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        *erro = arquivo.errorString();
        return std::nullopt;
    }
    // Read up to one byte past the limit: the size reported may not be the size read (a file that grows).
    const QByteArray bytes = arquivo.read(kTamanhoMaximoArquivoAfd + 1);
    if (arquivo.error() != QFileDevice::NoError) {
        *erro = arquivo.errorString();
        return std::nullopt;
    }
    if (bytes.size() > kTamanhoMaximoArquivoAfd) {
        *erro = QStringLiteral("o arquivo tem mais de %1 MB").arg(kTamanhoMaximoArquivoAfd / (1024 * 1024));
        return std::nullopt;
    }
    return leArquivoAfd(bytes, erro);
}

} // namespace topdata
