/*
 * Swaps a core's folders and settings for the test's and holds a visit outside a cycle; visita()
 * needs defineRelogioAtual or a one-at-a-time cycle before it.
 */
#include "support/coreundertest.h"

#include <stdexcept>

namespace topdata::test {

void CoreUnderTest::definePastas(const Pastas& pastas)
{
    m_pastasDadas = pastas;
    m_pastas = pastas;
    if (IniSistema)
        IniSistema.emplace(m_pastas.configuracao + config::kArquivo);
    m_settings.pastaDados = m_pastas.dados;
}

void CoreUnderTest::setSettings(const Settings& settings)
{
    m_settings = settings;
    if (m_visita)
        m_visita->armazem().esqueceTabelas(); // the names depend on the settings
}

void CoreUnderTest::defineRelogioAtual(const CadastroRelogio& row)
{
    // Without this reset, make_unique would build the new visit while the old one still existed on
    // the same connection.
    m_visita.reset();
    m_visita = std::make_unique<Visita>(ConexaoBD, row, contexto(), [this](const LinhaHistorico& l) { publica(l); });
}

Visita& CoreUnderTest::visita()
{
    if (!m_visita)
        throw std::out_of_range("nenhum relógio atual");
    return *m_visita;
}

} // namespace topdata::test
